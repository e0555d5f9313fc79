#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "os.h"

namespace orvalt::os {

namespace {

std::mutex &processMutex() {
    static std::mutex m;
    return m;
}

// The controlling terminal, opened by the first beep and kept for the life
// of the process: later beeps cost one write and no open (nothing at all
// when there is no terminal).
class Terminal {
  public:
    Terminal() : fd_(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)) {}
    ~Terminal() {
        if (fd_ >= 0) ::close(fd_);
    }
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;
    void ring() const {
        if (fd_ < 0) return;
        [[maybe_unused]] const ssize_t n = ::write(fd_, "\a", 1);
    }

  private:
    int fd_;
};

}  // namespace

void beep() noexcept {
    static const Terminal terminal;
    terminal.ring();
}

ProcessLock::ProcessLock() noexcept {
    processMutex().lock();
}

ProcessLock::~ProcessLock() {
    processMutex().unlock();
}

}  // namespace orvalt::os
