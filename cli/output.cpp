#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

namespace orvalt::cli {

namespace {

std::string directory_of(const std::string &path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t current_umask() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// A name for the temporary file beside `target`; O_EXCL tells if it is taken.
std::string temporary_name(const std::string &target) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string name = directory_of(target) + "/." + base_of(target) + ".orvalt-";
    for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

// The kernel's protected-symlink rule, applied whatever the kernel is set
// to: in a sticky world-writable folder such as /tmp, a link is followed
// only when it belongs to the caller or to the folder's owner. Otherwise
// another user could point it at a file that only the caller may write. A
// link to nothing is never followed: writing would create a file wherever
// it points.
bool link_may_be_followed(const std::string &path, std::string &error) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) {
        error = path + ": a symbolic link to a file that does not exist; not followed";
        return false;
    }
    struct stat folder;
    if (::stat(directory_of(path).c_str(), &folder) != 0) return true;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
        error = path +
                ": a symbolic link in a sticky world-writable folder, owned by neither you "
                "nor the folder's owner; not followed";
        return false;
    }
    return true;
}

}  // namespace

Output::Output(Output &&other) noexcept
    : names_(other.names_),
      fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      unnamed_(std::exchange(other.unnamed_, false)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)),
      temp_(std::move(other.temp_)) {
    other.temp_.clear();
}

Output::~Output() {
    if (owned_) ::close(fd_);
    if (!temp_.empty()) {
        names_->change([&] {
            ::unlink(temp_.c_str());
            return std::string();
        });
    }
}

bool Output::fail(const std::string &what, int err, std::string &error) const {
    error = what + ": " + std::strerror(err);
    return false;
}

std::optional<Output> Output::open(const std::string &path, Mode mode, TemporaryNames &names,
                                   std::string &error) {
    Output out(names);
    if (path.empty() || path == "-") {
        out.fd_ = STDOUT_FILENO;
        out.name_ = "standard output";
        return out;
    }
    out.name_ = path;
    if (!link_may_be_followed(path, error)) return std::nullopt;

    // Write through a symbolic link to the file it names, and keep the
    // permissions (and for -i the owner) of the file being replaced.
    std::string target = path;
    mode_t perms = 0666 & ~current_umask();
    struct stat st;
    bool existing = false;
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            out.fail(path, EISDIR, error);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) {
            if (mode == Mode::kReplace) {
                error = path + ": not a regular file; cannot be replaced";
                return std::nullopt;
            }
            // A device or a pipe: there is nothing to replace, write to it.
            out.fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (out.fd_ < 0) {
                out.fail(path, errno, error);
                return std::nullopt;
            }
            out.owned_ = true;
            return out;
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
        perms = st.st_mode & 07777;
        existing = true;
    }
    out.path_ = target;

    // Unnamed first: no signal, not even SIGKILL, can leave it behind.
    int fd = ::open(directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        out.unnamed_ = true;
    } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
        // The file system cannot: a named file, removed on interrupt.
        int err = 0;
        names.change([&] {
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string name = temporary_name(target);
                fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    out.temp_ = name;
                    return name;
                }
                if (errno != EEXIST) break;
            }
            err = errno;
            return std::string();
        });
        if (fd < 0) errno = err;
    }
    if (fd < 0) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    out.fd_ = fd;
    out.owned_ = true;
    if (existing && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0 && mode == Mode::kReplace) {
        error = path + ": cannot keep its owner: " + std::strerror(errno);
        return std::nullopt;
    }
    // After fchown, which may clear the set-id bits.
    if (::fchmod(fd, perms) != 0) {
        out.fail(path, errno, error);
        return std::nullopt;
    }
    return out;
}

bool Output::write(std::string_view data, std::string &error) {
    while (!data.empty()) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(name_, errno, error);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Output::commit(std::string &error) {
    if (path_.empty()) return true;
    if (::fsync(fd_) != 0) return fail(name_, errno, error);
    int err = 0;
    if (unnamed_) {
        // linkat cannot replace a file: link under a fresh name, then rename
        // that over the target, both with interrupts held off.
        const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
        names_->change([&] {
            for (int attempt = 0; attempt < 100; ++attempt) {
                std::string name = temporary_name(path_);
                if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) !=
                    0) {
                    if (errno == EEXIST) continue;
                    err = errno;
                    break;
                }
                if (::rename(name.c_str(), path_.c_str()) != 0) {
                    err = errno;
                    ::unlink(name.c_str());
                }
                break;
            }
            return std::string();
        });
    } else {
        names_->change([&] {
            if (::rename(temp_.c_str(), path_.c_str()) != 0) {
                err = errno;
                return temp_;
            }
            temp_.clear();
            return std::string();
        });
    }
    int fd = std::exchange(fd_, -1);
    owned_ = false;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return fail(name_, err, error);
    // Make the rename itself durable; a failure here loses nothing written.
    int dir = ::open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    path_.clear();
    return true;
}

}  // namespace orvalt::cli
