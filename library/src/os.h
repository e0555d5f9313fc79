// What the exported entries need from the operating system. Each system has
// one file that defines these: os_posix.cpp, os_windows.cpp.
#pragma once

namespace orvalt::os {

// Sounds the system's beep: MessageBeep on Windows, BEL to the controlling
// terminal elsewhere (and nothing when there is none).
void beep() noexcept;

// Holds the library's process-wide lock while it lives. It guards host
// configuration only (the beep hook), never the work of a call, so calls
// still run in parallel.
class ProcessLock {
  public:
    ProcessLock() noexcept;
    ~ProcessLock();
    ProcessLock(const ProcessLock &) = delete;
    ProcessLock &operator=(const ProcessLock &) = delete;
};

}  // namespace orvalt::os
