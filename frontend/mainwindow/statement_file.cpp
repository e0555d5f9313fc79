#include "statement_file.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "format_request.h"

namespace orvalt::ui {

namespace {

// A statement that fits the buffer takes at most this many bytes in any
// file: three UTF-8 bytes for each character, a byte-order mark before.
constexpr qint64 kLargestFittingFile = 3 * qint64(kTextCapacity) + 3;

QString withLineEnds(QString text, const QString &crLf) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    text.replace(QLatin1String("\n"), crLf);
    return text;
}

// The file itself, when `path` is a link to one.
QString followed(const QString &path) {
    const QFileInfo info(path);
    const QString real = info.canonicalFilePath();
    if (!real.isEmpty()) return real;
    // A link to nothing names the file it would be.
    return info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

QString decodeStatementBytes(const QByteArray &bytes) {
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray body = bytes.startsWith(bom) ? bytes.mid(bom.size()) : bytes;
    const QString utf8 = QString::fromUtf8(body);
    // Bytes that are not UTF-8 do not come back the same.
    if (utf8.toUtf8() == body) return utf8;
    return decodeFromLibrary(bytes, LibraryEncoding::kWindows1252);
}

LoadedStatement loadStatementFile(const QString &path, const QString &crLf) {
    LoadedStatement out;
    const QString file = followed(path);
    const QFileInfo info(file);
    if (info.exists() && !info.isFile()) {
        out.problem = FileProblem::kNotText;
        return out;
    }
    if (info.isFile() && info.size() > kLargestFittingFile) {
        out.problem = FileProblem::kTooLong;
        return out;
    }
    QByteArray bytes;
    if (const int e = readRegularFile(file, bytes)) {
        out.problem =
            e == kNotRegularFile || e == EISDIR ? FileProblem::kNotText : FileProblem::kReadFailed;
        out.error = e;
        return out;
    }
    if (bytes.contains('\0')) {
        out.problem = FileProblem::kNotText;
        return out;
    }
    const QString text = withLineEnds(decodeStatementBytes(bytes), crLf);
    // The limit the Format command applies: the bytes the library is given.
    if (FormatRequest(text).isTooLong()) {
        out.problem = FileProblem::kTooLong;
        return out;
    }
    out.text = text;
    return out;
}

bool isStatementFile(const QString &path) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    if (info.suffix().compare(QLatin1String("sql"), Qt::CaseInsensitive) == 0) return true;
    return QMimeDatabase().mimeTypeForFile(info).inherits(QStringLiteral("text/plain"));
}

std::optional<QString> droppedStatementFile(const QMimeData *mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    const QString path = urls.front().toLocalFile();
    if (!isStatementFile(path)) return std::nullopt;
    return path;
}

QByteArray statementFileBytes(const QString &text, const QString &crLf) {
    QString all = text;
    if (!all.isEmpty() && !all.endsWith(crLf)) all += crLf;
    return all.toUtf8();
}

std::optional<ReplaceFailure> saveStatementFile(const QString &path, const QString &text,
                                                const QString &crLf, const StepHook &hook) {
    const QString target = followed(path);
    const QFileInfo info(target);
    // Hidden and named after the file, so that it never meets a file of the
    // user's own.
    const QString temp = info.absolutePath() + "/." + info.fileName() + ".orvalt16.tmp";
    return replaceFile(target, temp, statementFileBytes(text, crLf), modeForReplacing(target),
                       Placement::kReplace, hook);
}

QString openProblemText(const QString &path, const LoadedStatement &loaded) {
    const QString name = QDir::toNativeSeparators(path);
    switch (loaded.problem) {
        case FileProblem::kNone:
        case FileProblem::kTooLong:
            break;
        case FileProblem::kNotText:
            return name + " is not a text file.";
        case FileProblem::kReadFailed:
            return "Cannot read " + name + ": " + reason(loaded.error) + ".";
    }
    return {};
}

QString openProblemTitle() {
    return QStringLiteral("Can't open the file!");
}

QString saveProblemText(const QString &path, const ReplaceFailure &failure) {
    return "Cannot write to " + QDir::toNativeSeparators(path) + ": " + reason(failure.error) + ".";
}

QString saveProblemTitle() {
    return QStringLiteral("Can't save the file!");
}

}  // namespace orvalt::ui
