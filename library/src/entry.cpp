// The exported C entries. Nothing thrown inside may cross them.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>

#include "engine.h"
#include "orvalt/format.h"
#include "orvalt16.h"

namespace {

// The host's beep, when it installed one. Host configuration, not call state.
struct BeepHook {
    std::mutex lock;
    orvalt_beep_hook hook = nullptr;
    void *context = nullptr;
};
BeepHook &beepHook() {
    static BeepHook h;
    return h;
}

// BEL to the controlling terminal, when there is one; silence otherwise.
void terminalBeep() {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd, "\a", 1);
    ::close(fd);
}

// The caller's error buffer: emptied on entry, then appended to, never past
// its capacity.
class ErrorText {
  public:
    ErrorText(char *buffer, int capacity)
        : buffer_(capacity >= 0 ? buffer : nullptr), capacity_(capacity) {
        if (buffer_) buffer_[0] = '\0';
    }
    void append(std::string_view text) {
        if (!buffer_) return;
        const std::size_t take = std::min<std::size_t>(text.size(), capacity_ - length_);
        std::memcpy(buffer_ + length_, text.data(), take);
        length_ += take;
        buffer_[length_] = '\0';
    }

  private:
    char *buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// Writes straight into the caller's text buffer, which holds capacity + 1
// bytes; assembly never asks for more.
class CallerBuffer final : public orvalt::detail::OutputTarget {
  public:
    explicit CallerBuffer(char *p) : p_(p) {}
    char *buffer(std::int64_t) override { return p_; }
    void written(std::int64_t) override {}

  private:
    char *p_;
};

}  // namespace

extern "C" ORVALT16_API int16_t ORVALT(char *pntr, int16_t liSQLLen, char *pntrError,
                                       int16_t liErrorLen, int16_t /*liReserved*/) {
    if (!pntr) return orvalt::kRefused;
    ErrorText errors(pntrError, liErrorLen);
    std::string_view report;
    int code = orvalt::kRefused;
    // The statement must end within the buffer: never read past its
    // liSQLLen + 1 bytes.
    const void *nul = liSQLLen >= 0 ? std::memchr(pntr, '\0', std::size_t(liSQLLen) + 1) : nullptr;
    if (!nul) {
        report = orvalt::report::kTooLong;
    } else {
        try {
            CallerBuffer target(pntr);
            orvalt::Options options;
            options.capacity = liSQLLen;
            code =
                orvalt::detail::run(std::string_view(pntr, static_cast<const char *>(nul) - pntr),
                                    options, target, report);
        } catch (...) {
            code = orvalt::kRefused;
            report = orvalt::report::kNoMemory;
        }
    }
    if (!report.empty()) {
        errors.append(report);
        MYBEEP();
    }
    return static_cast<int16_t>(code);
}

extern "C" ORVALT16_API int16_t MYBEEP(void) {
    orvalt_beep_hook hook;
    void *context;
    {
        BeepHook &h = beepHook();
        std::lock_guard guard(h.lock);
        hook = h.hook;
        context = h.context;
    }
    if (hook) {
        hook(context);
    } else {
        terminalBeep();
    }
    return 0;
}

extern "C" ORVALT16_API void ORVALTBEEPHOOK(orvalt_beep_hook hook, void *context) {
    BeepHook &h = beepHook();
    std::lock_guard guard(h.lock);
    h.hook = hook;
    h.context = context;
}
