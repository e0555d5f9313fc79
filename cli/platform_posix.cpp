#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform.h"

namespace orvalt::cli::platform {

const char kPathSeparators[] = "/";

std::vector<std::string> start(int argc, char **argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

bool crlf_by_default() {
    return false;
}

int available_cores() {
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
FileInfo from_stat(const struct stat &st) {
    return FileInfo{.directory = S_ISDIR(st.st_mode),
                    .regular = S_ISREG(st.st_mode),
                    .size = st.st_size,
                    .mode = static_cast<int>(st.st_mode & 0777)};
}
}  // namespace

bool info(const std::string &path, FileInfo &out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    out = from_stat(st);
    return true;
}

bool info(int fd, FileInfo &out) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    out = from_stat(st);
    return true;
}

bool readable(const std::string &path) {
    return ::access(path.c_str(), R_OK) == 0;
}

std::int64_t position(int fd) {
    return ::lseek(fd, 0, SEEK_CUR);
}

int open_read(const std::string &path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

int open_write(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

int create_temporary(std::string &pattern, int mode) {
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        errno = err;
        return -1;
    }
    return fd;
}

std::ptrdiff_t read(int fd, char *data, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(fd, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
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

bool replace(const std::string &from, const std::string &to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void sync_directory(const std::string &directory) {
    int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool remove(const std::string &path) {
    return ::unlink(path.c_str()) == 0;
}

std::string resolve(const std::string &path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

int new_file_mode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<int>(0666 & ~mask);
}

bool is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

int terminal_width(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
    return 80;
}

// A thread waits for the blocked signals; the process then dies of the
// signal, as if it had not been caught.
struct InterruptGuard::State {
    void wait() {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0 || stopping.load()) return;
        {
            std::lock_guard lock(mutex);
            if (!path.empty()) ::unlink(path.c_str());
        }
        ::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
    }

    sigset_t signals{};
    sigset_t saved{};
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::string path;
    std::thread thread;
};

InterruptGuard::InterruptGuard() : state_(std::make_unique<State>()) {
    sigemptyset(&state_->signals);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&state_->signals, s);
    pthread_sigmask(SIG_BLOCK, &state_->signals, &state_->saved);
    state_->thread = std::thread([s = state_.get()] { s->wait(); });
}

InterruptGuard::~InterruptGuard() {
    state_->stopping.store(true);
    pthread_kill(state_->thread.native_handle(), SIGTERM);
    state_->thread.join();
    pthread_sigmask(SIG_SETMASK, &state_->saved, nullptr);
}

void InterruptGuard::remove_on_interrupt(std::string path) {
    std::lock_guard lock(state_->mutex);
    state_->path = std::move(path);
}

}  // namespace orvalt::cli::platform
