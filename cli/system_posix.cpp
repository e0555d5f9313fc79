#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "system.h"

namespace orvalt::cli::system {

const char kPathSeparators[] = "/";

std::vector<std::string> start(int argc, char **argv) {
    for (int fd = kStdin; fd <= kStderr; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is this one.
        int got = ::open("/dev/null", O_RDWR);
        if (got >= 0 && got != fd) ::close(got);
    }
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool crlfByDefault() {
    return false;
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

namespace {
FileInfo fromStat(const struct stat &st) {
    return FileInfo{
        .directory = S_ISDIR(st.st_mode),
        .regular = S_ISREG(st.st_mode),
        .size = st.st_size,
        .mode = static_cast<int>(st.st_mode & 07777),
        .owner = st.st_uid,
        .group = st.st_gid,
        .device = static_cast<std::uint64_t>(st.st_dev),
        .number = static_cast<std::uint64_t>(st.st_ino),
        .modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
}  // namespace

bool info(const std::string &path, FileInfo &out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    out = fromStat(st);
    return true;
}

bool info(int fd, FileInfo &out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    out = fromStat(st);
    return true;
}

bool readable(const std::string &path) {
    return ::access(path.c_str(), R_OK) == 0;
}

std::int64_t position(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

int openRead(const std::string &path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int openWrite(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

std::ptrdiff_t read(int fd, char *data, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

const bool kReadAt = true;

std::ptrdiff_t readAt(int fd, char *data, std::size_t size, std::uint64_t offset) {
    for (;;) {
        ssize_t n = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool seek(int fd, std::uint64_t offset) {
    return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

int duplicate(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

std::ptrdiff_t write(int fd, const char *data, std::size_t size) {
    for (;;) {
        ssize_t n = ::write(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool close(int fd) {
    return ::close(fd) == 0;
}

bool sync(int fd) {
    return ::fsync(fd) == 0;
}

bool remove(const std::string &path) {
    return ::unlink(path.c_str()) == 0;
}

std::string resolve(const std::string &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

int newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<int>(0666 & ~mask);
}

bool mayFollow(const std::string &path, const std::string &directory, std::string &error) {
    struct stat link;
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    struct stat target;
    if (::stat(path.c_str(), &target) != 0) {
        error = path + ": a symbolic link to a file that does not exist; not followed";
        return false;
    }
    struct stat folder;
    if (::stat(directory.c_str(), &folder) != 0) return true;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
        error = path +
                ": a symbolic link in a sticky world-writable folder, owned by neither you "
                "nor the folder's owner; not followed";
        return false;
    }
    return true;
}

int createUnnamed(const std::string &directory) {
    int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // Older kernels take O_TMPFILE for O_DIRECTORY and say EISDIR; some
    // file systems say EINVAL.
    if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
    return fd;
}

bool linkUnnamed(int fd, const std::string &name) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

int createNew(const std::string &name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool hold(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void removeAbandoned(const std::string &directory, const std::string &prefix,
                     std::size_t suffixLength, std::uint32_t owner) {
    DIR *dir = ::opendir(directory.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent *e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.size() == prefix.size() + suffixLength && name.starts_with(prefix))
            names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string &name : names) {
        const std::string path = directory + name;
        // Opened, not followed: a link or a FIFO planted under such a name
        // is neither read through nor waited on.
        const int fd =
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        struct stat named {};
        // The lock taken proves its run is gone; the name still naming the
        // file locked proves it is that file that goes.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            (held.st_uid == ::geteuid() || held.st_uid == owner) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

bool setOwner(int fd, const FileInfo &like) {
    if (like.owner == ::geteuid() && like.group == ::getegid()) return true;
    return ::fchown(fd, like.owner, like.group) == 0;
}

bool setMode(int fd, int mode) {
    return ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
}

bool replace(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void syncDirectory(const std::string &directory) {
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

int terminalWidth(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
    return 80;
}

// The signals are blocked in every thread and taken by one thread that
// waits for them with sigwait, so that removing the name never runs inside
// a signal handler, and holds the mutex that guards the name.
struct InterruptGuard::State {
    sigset_t signals{};
    sigset_t saved{};
    int wake = 0;  // a member of `signals`, used to end the waiting thread
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::string path;
    std::thread thread;

    void wait() {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0 || stopping.load()) return;
        // The lock is never given back: the process dies holding it, so no
        // other thread can create a name after this one was removed.
        mutex.lock();
        if (!path.empty()) ::unlink(path.c_str());
        ::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
    }
};

InterruptGuard::InterruptGuard() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaddset(&state_->signals, s);
        if (state_->wake == 0) state_->wake = s;
    }
    if (state_->wake == 0) return;  // every one of them is ignored
    pthread_sigmask(SIG_BLOCK, &state_->signals, &state_->saved);
    state_->thread = std::thread([s = state_.get()] { s->wait(); });
}

InterruptGuard::~InterruptGuard() {
    if (!state_->thread.joinable()) return;
    state_->stopping.store(true);
    // The waiting thread returns from sigwait only for a signal of its set,
    // which every thread blocks; one sent to that thread alone is taken by
    // its sigwait and, with `stopping` set, ends it instead of the process.
    // It has to be a signal of the set: one the parent made us ignore would
    // be discarded and never wake it.
    pthread_kill(state_->thread.native_handle(), state_->wake);
    state_->thread.join();
    pthread_sigmask(SIG_SETMASK, &state_->saved, nullptr);
}

void InterruptGuard::change(const std::function<std::string()> &step) {
    std::lock_guard lock(state_->mutex);
    state_->path = step();
}

}  // namespace orvalt::cli::system
