// The integrity line of the settings file: checking it and re-signing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app_context.h"
#include "errors.h"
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
    return QString::fromLocal8Bit(std::strerror(err));
}

enum class Outcome { Done, Skipped, Left };

// Runs one step of a file routine until it succeeds or the user, asked
// through AskDiskError, gives it up. `step` returns 0 or an errno value.
template <class Step>
Outcome attempt(AppContext &ctx, const QString &path, Step step) {
    for (;;) {
        const int err = step();
        if (err == 0) return Outcome::Done;
        const int number = FileErrorNumber(err);
        switch (AskDiskError(ctx, number, path)) {
            case 0:
                continue;
            case 1:
                return Outcome::Skipped;
            case 2:
                return Outcome::Left;
            default:
                throw RunTimeFailure(number, path + ": " + describe(err));
        }
    }
}

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    int close() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

  private:
    int fd_;
};

int readWhole(const QByteArray &path, QByteArray &out) {
    out.clear();
    Fd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(buf, n);
    }
}

// Creates `path` afresh, writes all of `bytes` and makes them durable.
int writeDurably(const QByteArray &path, const QByteArray &bytes, mode_t mode) {
    if (::unlink(path.constData()) != 0 && errno != ENOENT) return errno;
    Fd fd(::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return errno;
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd.get(), p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    if (::fsync(fd.get()) != 0) return errno;
    if (fd.close() != 0) return errno;
    return 0;
}

// The file's content, or nothing when the user chose to leave the routine.
// A file that is not there is the file-not-found failure (53).
std::optional<QByteArray> readSettings(AppContext &ctx, const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        AskDiskError(ctx, 53, path);
        return std::nullopt;
    }
    QByteArray content;
    switch (attempt(ctx, path, [&] { return readWhole(native, content); })) {
        case Outcome::Done:
            return content;
        case Outcome::Skipped:
            return QByteArray();
        case Outcome::Left:
            return std::nullopt;
    }
    return std::nullopt;
}

// Removes the temporary file unless it was renamed into place.
struct TempFile {
    QByteArray path;
    bool kept = false;
    ~TempFile() {
        if (!kept) ::unlink(path.constData());
    }
};

// Puts `bytes` in place of the settings file all at once: they go to
// "ini.tmp" beside it, are flushed to disk, and the rename replaces the old
// file. A crash or a full disk leaves either the old file or the new one.
void replaceSettings(AppContext &ctx, const QString &path, const QByteArray &bytes) {
    const QByteArray native = QFile::encodeName(path);
    const QFileInfo info(path);
    TempFile tmp{QFile::encodeName(info.absolutePath() + QStringLiteral("/ini.tmp"))};
    struct stat st {};
    const mode_t mode = ::stat(native.constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;

    QCoreApplication::processEvents();
    // An incomplete "ini.tmp" is never put in place, whatever the answer.
    if (attempt(ctx, path, [&] { return writeDurably(tmp.path, bytes, mode); }) != Outcome::Done)
        return;
    QCoreApplication::processEvents();
    const auto renameStep = [&] {
        return ::rename(tmp.path.constData(), native.constData()) == 0 ? 0 : errno;
    };
    if (attempt(ctx, path, renameStep) != Outcome::Done) return;
    tmp.kept = true;
    // The directory entry too, so that the rename survives a crash.
    Fd dir(::open(QFile::encodeName(info.absolutePath()).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    QCoreApplication::processEvents();
}

std::optional<std::int64_t> wholeNumber(const QByteArray &text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

}  // namespace

std::int32_t SettingsChecksum(const QByteArray &content) {
    return checksumOf(splitLines(content));
}

QByteArray SignedSettingsContent(const QByteArray &content) {
    const QByteArrayList lines = splitLines(content);
    const QByteArray kept = keptText(lines);
    return kept + integrityLine(SettingsChecksum(kept));
}

int SettingsFileChanged(AppContext &ctx, const QString &path) {
    WaitCursor busy;
    const auto content = readSettings(ctx, path);
    // Leaving the routine returns what it had so far.
    if (!content || content->isEmpty()) return 0;
    const QByteArrayList lines = splitLines(*content);
    const QByteArray last = lines.isEmpty() ? QByteArray() : lines.last();
    if (last.size() <= 1) return 1;
    const auto stored = wholeNumber(last.mid(1));
    return stored && *stored == checksumOf(lines) ? 0 : 1;
}

void StripIntegrityLine(AppContext &ctx, const QString &path) {
    WaitCursor busy;
    const auto content = readSettings(ctx, path);
    if (!content || content->isEmpty()) return;
    replaceSettings(ctx, path, keptText(splitLines(*content)));
}

void AppendIntegrityLine(AppContext &ctx, const QString &path) {
    WaitCursor busy;
    const auto content = readSettings(ctx, path);
    if (!content || content->isEmpty()) return;
    QByteArray signedText = *content;
    // Without a final line end the new line would join the last one.
    if (!signedText.endsWith('\n')) signedText += kCrLf;
    replaceSettings(ctx, path, signedText + integrityLine(SettingsChecksum(*content)));
}

void ResignSettingsFile(AppContext &ctx, const QString &path) {
    WaitCursor busy;
    const auto content = readSettings(ctx, path);
    if (!content || content->isEmpty()) return;
    replaceSettings(ctx, path, SignedSettingsContent(*content));
}

}  // namespace orvalt::ui
