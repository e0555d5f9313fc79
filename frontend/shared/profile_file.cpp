/*
 * Reads and writes single values in sectioned key=value files. Each call reads the file afresh
 * into a ProfileText, which splits it into lines, finds the section header and then searches up to
 * the next header. A write changes or inserts lines in memory, joins them again, passes the bytes
 * through the optional finish step and replaces the file in one go. No text is kept between calls,
 * so a read sees what is on disk at that moment.
 */
#include "profile_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "settings.h"

namespace orvalt::ui {

namespace {

// The files hold Windows-1252 text; Latin-1 keeps every byte as it is.
QString fromFile(const QByteArray &b) {
    return QString::fromLatin1(b);
}
QByteArray toFile(const QString &s) {
    return s.toLatin1();
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString unquoted(QString v) {
    v = v.trimmed();
    // The size test keeps a lone quote from counting as both opening and closing; 'a" stays as it
    // is because its ends differ.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

}  // namespace

ProfileText::ProfileText(const QByteArray &bytes) {
    const QString text = fromFile(bytes);
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf('\n', start);
        // Only an unterminated last line gets here: "a=1\r\nb" gives "a=1" with CR LF and "b" with
        // an empty end.
        if (nl < 0) {
            lines_.push_back({text.mid(start), {}});
            break;
        }
        qsizetype stop = nl;
        QString end = QStringLiteral("\n");
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
            end = QStringLiteral("\r\n");
        }
        lines_.push_back({text.mid(start, stop - start), end});
        start = nl + 1;
    }
}

std::optional<QString> ProfileText::sectionName(const QString &line) {
    const QString t = line.trimmed();
    if (!t.startsWith('[')) return std::nullopt;
    const qsizetype close = t.indexOf(']');
    if (close < 0) return std::nullopt;
    // Text after the bracket is ignored, so "[ Main ] x" names the section "Main".
    return t.mid(1, close - 1).trimmed();
}

std::optional<QString> ProfileText::keyName(const QString &line) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('[')) return std::nullopt;
    const qsizetype eq = t.indexOf('=');
    if (eq < 0) return std::nullopt;
    return t.left(eq).trimmed();
}

int ProfileText::findSection(const QString &section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i].text);
        if (name && sameName(*name, section)) return i;
    }
    return -1;
}

int ProfileText::sectionEnd(int header) const {
    int i = header + 1;
    while (i < lines_.size() && !sectionName(lines_[i].text)) ++i;
    // One past the section's last line; equals the line count when no header follows.
    return i;
}

std::optional<QString> ProfileText::value(const QString &section, const QString &key) const {
    const int header = findSection(section);
    if (header < 0) return std::nullopt;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const auto name = keyName(lines_[i].text);
        if (name && sameName(*name, key)) {
            const QString &t = lines_[i].text;
            // keyName has made sure of an "="; cutting at the first one reads "a=b=c" as "b=c".
            return unquoted(t.mid(t.indexOf('=') + 1));
        }
    }
    return std::nullopt;
}

void ProfileText::setValue(const QString &section, const QString &key, const QString &value) {
    const QString crlf = QStringLiteral("\r\n");
    int header = findSection(section);
    if (header < 0) {
        // Without a line end here the new header would be glued to the last line and never be
        // found.
        if (!lines_.isEmpty() && lines_.back().end.isEmpty()) lines_.back().end = crlf;
        lines_.push_back({'[' + section + ']', crlf});
        lines_.push_back({key + '=' + value, crlf});
        return;
    }
    const int end = sectionEnd(header);
    // Starting at the header lets a section without keys take its first key directly below it.
    int lastKey = header;
    for (int i = header + 1; i < end; ++i) {
        const auto name = keyName(lines_[i].text);
        if (!name) continue;
        if (sameName(*name, key)) {
            // Keeps the spelling of the name found in the file, and the line's own end.
            lines_[i].text = *name + '=' + value;
            return;
        }
        lastKey = i;
    }
    if (lines_[lastKey].end.isEmpty()) lines_[lastKey].end = crlf;
    // Goes after the last key rather than at the section's end, so blank lines before the next
    // header stay below it.
    lines_.insert(lastKey + 1, {key + '=' + value, crlf});
}

QByteArray ProfileText::bytes() const {
    QString all;
    for (const Line &l : lines_) all += l.text + l.end;
    return toFile(all);
}

FileProfileStore::FileProfileStore(StepHook hook) : hook_(std::move(hook)) {}

QString FileProfileStore::resolve(const QString &path) {
    return QDir::isAbsolutePath(path) ? path : WindowsDir() + path;
}

int FileProfileStore::getString(const QString &section, const QString &key, const QString &def,
                                QString &out, int size, const QString &path) {
    out.clear();
    if (size <= 0) return 0;
    // A file that cannot be read (missing, not a regular file) holds no keys.
    QByteArray bytes;
    if (readRegularFile(resolve(path), bytes) != 0) bytes.clear();
    const auto found = ProfileText(bytes).value(section, key);
    // One place is reserved for a terminating zero: a size of 255 yields at most 254 characters,
    // and the default is cut the same way.
    out = (found ? *found : def).left(size - 1);
    return int(out.size());
}

bool FileProfileStore::writeString(const QString &section, const QString &key, const QString &value,
                                   const QString &path, Finish finish) {
    // A line end or a bracket in a name would change the file's structure.
    const auto breaksLine = [](const QString &s) { return s.contains('\r') || s.contains('\n'); };
    if (breaksLine(section) || breaksLine(key) || breaksLine(value) || section.contains(']') ||
        key.trimmed().isEmpty() || key.contains('=') || key.trimmed().startsWith('[') ||
        key.trimmed().startsWith(';'))
        return false;

    const QString full = resolve(path);
    QByteArray bytes;
    // With ENOENT the bytes stay empty, so the write builds a new file.
    const int readError = readRegularFile(full, bytes);
    // Anything but a regular file or no file at all is left alone.
    if (readError != 0 && readError != ENOENT) return false;
    ProfileText text(bytes);
    text.setValue(section, key, value);
    QByteArray result = text.bytes();
    // Must run after the edit: a signing step has to cover the new value, and it moves the
    // integrity line back to the end when a section was added below it.
    if (finish) result = finish(result);

    const QFileInfo info(full);
    // recoverInterruptedSave looks for exactly this name beside the settings file.
    const QString tempName = info.fileName() == QLatin1String(kIniFileName)
                                 ? QString::fromLatin1(kSaveTempName)
                                 : info.fileName() + QStringLiteral(".tmp");
    return !replaceFile(full, info.absolutePath() + '/' + tempName, result, modeForReplacing(full),
                        Placement::kReplace, hook_);
}

}  // namespace orvalt::ui
