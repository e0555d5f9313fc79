#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "platform.h"

namespace orvalt::cli {

void open_missing_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free descriptor, which is this one.
        int got = ::open("/dev/null", O_RDWR);
        if (got >= 0 && got != fd) ::close(got);
    }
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

bool is_terminal(Stream stream) {
    switch (stream) {
        case Stream::kIn:
            return ::isatty(STDIN_FILENO) == 1;
        case Stream::kOut:
            return ::isatty(STDOUT_FILENO) == 1;
        case Stream::kErr:
            break;
    }
    return ::isatty(STDERR_FILENO) == 1;
}

int terminal_width() {
    winsize ws{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 20) return ws.ws_col;
    return 80;
}

void write_standard_error(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere left to complain to
        text.remove_prefix(static_cast<std::size_t>(n));
    }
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

}  // namespace orvalt::cli
