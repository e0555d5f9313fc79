#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <csignal>

namespace orvalt::ui {

namespace {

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

int writeAll(int fd, const char *p, qsizetype left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return 0;
}

// Removes the temporary file unless it was put in place.
struct TempFile {
    QByteArray path;
    bool created = false;
    ~TempFile() {
        if (created) ::unlink(path.constData());
    }
};

}  // namespace

int readRegularFile(const QString &path, QByteArray &out) {
    out.clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer; O_NOFOLLOW: a
    // link is refused, not read through.
    Fd fd(::open(QFile::encodeName(path).constData(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return errno == ELOOP ? kNotRegularFile : errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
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

const char *stepName(ReplaceStep step) {
    switch (step) {
        case ReplaceStep::kCreateTemp:
            return "create-temp";
        case ReplaceStep::kWriteTemp:
            return "write-temp";
        case ReplaceStep::kWriteRest:
            return "write-rest";
        case ReplaceStep::kSyncTemp:
            return "sync-temp";
        case ReplaceStep::kPutInPlace:
            return "put-in-place";
        case ReplaceStep::kSyncFolder:
            return "sync-folder";
        case ReplaceStep::kDone:
            return "done";
    }
    return "";
}

StepHook stopHookFromEnvironment() {
    const QByteArray at = qgetenv("ORVALT_TEST_STOP_SAVE_AT");
    if (at.isEmpty()) return {};
    return [at](ReplaceStep step) {
        if (at == stepName(step)) ::raise(SIGSTOP);
        return 0;
    };
}

mode_t modeForReplacing(const QString &path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)
               ? (st.st_mode & 07777)
               : 0644;
}

std::optional<ReplaceFailure> replaceFile(const QString &target, const QString &temp,
                                          const QByteArray &bytes, mode_t mode, Placement placement,
                                          const StepHook &hook) {
    const auto at = [&](ReplaceStep step) { return hook ? hook(step) : 0; };
    const auto failed = [](ReplaceStep step, int error) {
        return std::optional<ReplaceFailure>(ReplaceFailure{step, error});
    };
    const QByteArray native = QFile::encodeName(target);
    TempFile tmp{QFile::encodeName(temp)};

    if (int e = at(ReplaceStep::kCreateTemp)) return failed(ReplaceStep::kCreateTemp, e);
    // A file that is replaced keeps its owner and mode, whoever saves it:
    // root saving a user's file must not give it to root, nor the umask
    // narrow it, or the user can no longer read their own file.
    struct stat old {};
    const bool replacing = placement == Placement::kReplace &&
                           ::lstat(native.constData(), &old) == 0 && S_ISREG(old.st_mode);
    // What an interrupted replacement left there is stale by now.
    if (::unlink(tmp.path.constData()) != 0 && errno != ENOENT)
        return failed(ReplaceStep::kCreateTemp, errno);
    Fd fd(::open(tmp.path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) return failed(ReplaceStep::kCreateTemp, errno);
    tmp.created = true;
    if (replacing && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
        return failed(ReplaceStep::kCreateTemp, errno);
    // After the owner: a change of owner may clear the set-id bits.
    if (replacing && ::fchmod(fd.get(), mode) != 0) return failed(ReplaceStep::kCreateTemp, errno);

    const qsizetype half = bytes.size() / 2;
    int e = at(ReplaceStep::kWriteTemp);
    if (!e) e = writeAll(fd.get(), bytes.constData(), half);
    if (e) return failed(ReplaceStep::kWriteTemp, e);
    e = at(ReplaceStep::kWriteRest);
    if (!e) e = writeAll(fd.get(), bytes.constData() + half, bytes.size() - half);
    if (e) return failed(ReplaceStep::kWriteRest, e);
    e = at(ReplaceStep::kSyncTemp);
    if (!e && ::fsync(fd.get()) != 0) e = errno;
    if (!e && fd.close() != 0) e = errno;
    if (e) return failed(ReplaceStep::kSyncTemp, e);

    e = at(ReplaceStep::kPutInPlace);
    if (!e) {
        // rename replaces a link itself, never the file it points to; link
        // refuses a name that is taken.
        const int r = placement == Placement::kReplace
                          ? ::rename(tmp.path.constData(), native.constData())
                          : ::link(tmp.path.constData(), native.constData());
        if (r != 0) e = errno;
    }
    if (e) return failed(ReplaceStep::kPutInPlace, e);
    if (placement == Placement::kReplace) tmp.created = false;  // renamed away

    // The folder entry too, so that the new name survives a crash. The file
    // is in place already: a failure here changes nothing the user can see.
    at(ReplaceStep::kSyncFolder);
    Fd dir(::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
    at(ReplaceStep::kDone);
    return std::nullopt;
}

}  // namespace orvalt::ui
