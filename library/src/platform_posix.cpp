/*
 * Rings the terminal through a descriptor opened for each beep; ProcessLock holds one shared
 * mutex.
 */
#include <fcntl.h>
#include <unistd.h>

#include <mutex>

#include "platform.h"

namespace orvalt::platform {

namespace {
std::mutex &processMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void beep() noexcept {
    // O_NONBLOCK keeps a stalled terminal from blocking the caller.
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, "\a", 1);
    ::close(fd);
}

ProcessLock::ProcessLock() noexcept {
    // std::mutex is not recursive: a thread must not nest ProcessLocks.
    processMutex().lock();
}

ProcessLock::~ProcessLock() {
    processMutex().unlock();
}

}  // namespace orvalt::platform
