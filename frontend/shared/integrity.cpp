// The integrity line of the settings file: checking it and re-signing.
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app_context.h"
#include "errors.h"
#include "file_io.h"
#include "settings.h"
#include "wait_cursor.h"

namespace orvalt::ui {

namespace {

// The two addends of a line's value. Files signed by any build must keep
// verifying, so these never change.
constexpr std::uint32_t kCharAddend = 3;
constexpr std::uint32_t kLineAddend = 11;

const QByteArray kCrLf("\r\n");

// Lines as a line-by-line reader sees them: split at LF, a CR before it
// dropped, no empty line after a final line end.
QByteArrayList splitLines(const QByteArray &content) {
    QByteArrayList lines = content.split('\n');
    if (content.endsWith('\n')) lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

bool isIntegrityLine(const QByteArray &line) {
    return line.startsWith('*');
}

// Computed over the line's characters followed by its CR LF; the sum wraps
// as the 32-bit signed sum it is.
std::uint32_t lineValue(const QByteArray &line) {
    std::uint32_t v = 0;
    for (const char c : line + kCrLf) v += static_cast<unsigned char>(c) + kCharAddend;
    v += static_cast<std::uint32_t>(line.size() + kCrLf.size());
    v += kLineAddend;
    return v;
}

std::int32_t checksumOf(const QByteArrayList &lines) {
    std::uint32_t sum = 0;
    for (const QByteArray &l : lines)
        if (!isIntegrityLine(l)) sum += lineValue(l);
    return static_cast<std::int32_t>(sum);
}

QByteArray keptText(const QByteArrayList &lines) {
    QByteArray kept;
    for (const QByteArray &l : lines)
        if (!isIntegrityLine(l)) kept += l + kCrLf;
    // Exactly one line end at the end, even when nothing is kept.
    return kept.isEmpty() ? kCrLf : kept;
}

QByteArray integrityLine(std::int32_t sum) {
    return '*' + QByteArray::number(sum) + kCrLf;
}

QString describe(int err) {
    if (err == kNotRegularFile) return QStringLiteral("not a regular file");
    return QString::fromLocal8Bit(std::strerror(err));
}

enum class Outcome { kDone, kSkipped, kLeft };

// Runs one step of a file routine until it succeeds or the user, asked
// through AskDiskError, gives it up. `step` returns 0 or an errno value.
template <class Step>
Outcome attempt(AppContext &ctx, const QString &path, Step step) {
    for (;;) {
        const int err = step();
        if (err == 0) return Outcome::kDone;
        const int number = fileErrorNumber(err);
        switch (AskDiskError(ctx, number, path)) {
            case DiskAnswer::kRetry:
                continue;
            case DiskAnswer::kSkip:
                return Outcome::kSkipped;
            case DiskAnswer::kGiveUp:
                return Outcome::kLeft;
            case DiskAnswer::kPassOn:
                throw RunTimeFailure(number, path + ": " + describe(err));
        }
    }
}

// The file's content, or nothing when the user chose to leave the routine.
// A file that is not there is the file-not-found failure (53); anything but
// a regular file is refused like a file opened in the wrong mode (54).
std::optional<QByteArray> readSettings(AppContext &ctx, const QString &path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
        AskDiskError(ctx, 53, path);
        return std::nullopt;
    }
    QByteArray content;
    switch (attempt(ctx, path, [&] { return readRegularFile(path, content); })) {
        case Outcome::kDone:
            return content;
        case Outcome::kSkipped:
            return QByteArray();
        case Outcome::kLeft:
            return std::nullopt;
    }
    return std::nullopt;
}

QString tempBeside(const QString &path) {
    return QFileInfo(path).absolutePath() + '/' + QLatin1String(kSaveTempName);
}

// Puts `bytes` in place of the settings file all at once, through
// "ini.tmp" beside it. A crash or a full disk leaves either the old file or
// the new one; an incomplete "ini.tmp" is never put in place.
void replaceSettings(AppContext &ctx, const QString &path, const QByteArray &bytes) {
    const mode_t mode = modeForReplacing(path);
    QCoreApplication::processEvents();
    attempt(ctx, path, [&] {
        const auto failure = replaceFile(path, tempBeside(path), bytes, mode, Placement::kReplace);
        return failure ? failure->error : 0;
    });
    QCoreApplication::processEvents();
}

std::optional<std::int64_t> wholeNumber(const QByteArray &text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

}  // namespace

std::int32_t settingsChecksum(const QByteArray &content) {
    return checksumOf(splitLines(content));
}

QByteArray signedSettingsContent(const QByteArray &content) {
    const QByteArrayList lines = splitLines(content);
    const QByteArray kept = keptText(lines);
    return kept + integrityLine(settingsChecksum(kept));
}

bool signatureMatches(const QByteArray &content) {
    if (content.isEmpty()) return true;
    const QByteArrayList lines = splitLines(content);
    const QByteArray last = lines.isEmpty() ? QByteArray() : lines.last();
    if (last.size() <= 1) return false;
    const auto stored = wholeNumber(last.mid(1));
    return stored && *stored == checksumOf(lines);
}

bool SettingsFileChanged(AppContext &ctx, const QString &path) {
    OverrideCursor busy;
    const auto content = readSettings(ctx, path);
    // Leaving the routine returns what it had so far.
    if (!content) return false;
    return !signatureMatches(*content);
}

void StripIntegrityLine(AppContext &ctx, const QString &path) {
    OverrideCursor busy;
    const auto content = readSettings(ctx, path);
    if (!content || content->isEmpty()) return;
    replaceSettings(ctx, path, keptText(splitLines(*content)));
}

void AppendIntegrityLine(AppContext &ctx, const QString &path) {
    OverrideCursor busy;
    const auto content = readSettings(ctx, path);
    if (!content || content->isEmpty()) return;
    QByteArray signedText = *content;
    // Without a final line end the new line would join the last one.
    if (!signedText.endsWith('\n')) signedText += kCrLf;
    replaceSettings(ctx, path, signedText + integrityLine(settingsChecksum(*content)));
}

Recovery recoverInterruptedSave(const QString &settingsPath) {
    const QString temp = tempBeside(settingsPath);
    const QByteArray native = QFile::encodeName(temp);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return Recovery::kNothingLeft;
    QByteArray content;
    // Complete: it ends with the line end written after its integrity line,
    // which a save writes last.
    const bool complete =
        readRegularFile(temp, content) == 0 && content.endsWith('\n') && signatureMatches(content);
    if (complete && ::rename(native.constData(), QFile::encodeName(settingsPath).constData()) == 0)
        return Recovery::kPutInPlace;
    // A folder of that name cannot go; a later save then reports the failure.
    ::unlink(native.constData());
    return Recovery::kRemoved;
}

bool copyDefaultSettings(const QString &defaultPath, const QString &settingsPath) {
    struct stat st {};
    if (::lstat(QFile::encodeName(settingsPath).constData(), &st) == 0 || errno != ENOENT)
        return false;
    QByteArray content;
    if (readRegularFile(defaultPath, content) != 0) return false;
    const QFileInfo target(settingsPath);
    if (!QDir().mkpath(target.absolutePath())) return false;
    // Linked into place: a file another copy put there meanwhile is kept.
    const QString temp = settingsPath + QStringLiteral(".default-%1").arg(::getpid());
    return !replaceFile(settingsPath, temp, content, 0644, Placement::kKeepExisting);
}

}  // namespace orvalt::ui
