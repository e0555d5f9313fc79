#include <windows.h>

#include "os.h"

namespace orvalt::os {

namespace {
// A slim lock needs no set-up and no tear-down, so it works from DllMain
// time on and leaves nothing to free when the DLL is unloaded.
SRWLOCK processLock = SRWLOCK_INIT;
}  // namespace

void beep() noexcept {
    // 0xFFFFFFFF is the simple beep, the 16-bit library's MessageBeep(-1).
    ::MessageBeep(0xFFFFFFFF);
}

ProcessLock::ProcessLock() noexcept {
    ::AcquireSRWLockExclusive(&processLock);
}

ProcessLock::~ProcessLock() {
    ::ReleaseSRWLockExclusive(&processLock);
}

}  // namespace orvalt::os
