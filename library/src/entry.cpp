// The exported C entries. Nothing thrown inside may cross them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "engine.h"
#include "exceptions.h"
#include "orvalt/format.h"
#include "orvalt16.h"
#include "os.h"

static_assert(ORVALT_OK == static_cast<int>(orvalt::Code::kFormatted) &&
              ORVALT_TRUNCATED == static_cast<int>(orvalt::Code::kTruncated) &&
              ORVALT_REFUSED == static_cast<int>(orvalt::Code::kRefused));

namespace {

// The host's beep, when it installed one. Host configuration, not call
// state: set rarely, under the platform's process lock, and read by every
// beep without any lock. A sequence count, odd while a setter writes, tells
// a reader that raced it to read again, so the pair is never torn.
struct BeepHook {
    orvalt_beep_hook hook = nullptr;
    void *context = nullptr;
};

class BeepHookSlot {
  public:
    BeepHook load() const noexcept {
        for (;;) {
            const unsigned before = sequence_.load(std::memory_order_acquire);
            const BeepHook h{hook_.load(std::memory_order_relaxed),
                             context_.load(std::memory_order_relaxed)};
            std::atomic_thread_fence(std::memory_order_acquire);
            if ((before & 1) == 0 && sequence_.load(std::memory_order_relaxed) == before) return h;
        }
    }
    // Callers hold the process lock, so setters never overlap.
    void store(BeepHook h) noexcept {
        const unsigned s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        hook_.store(h.hook, std::memory_order_relaxed);
        context_.store(h.context, std::memory_order_relaxed);
        sequence_.store(s + 2, std::memory_order_release);
    }

  private:
    std::atomic<unsigned> sequence_{0};
    std::atomic<orvalt_beep_hook> hook_{nullptr};
    std::atomic<void *> context_{nullptr};
};

BeepHookSlot &beepHook() {
    static BeepHookSlot slot;
    return slot;
}

// The caller's error buffer: emptied on entry, then appended to, never past
// its capacity.
class ErrorText {
  public:
    ErrorText(char *buffer, int capacity)
        : buffer_(capacity >= 0 ? buffer : nullptr),
          capacity_(capacity >= 0 ? static_cast<std::size_t>(capacity) : 0) {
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
class CallerBuffer final : public orvalt::TextSink {
  public:
    explicit CallerBuffer(char *p) : p_(p) {}
    char *room(std::size_t) override { return p_; }
    void commit(std::size_t) override {}

  private:
    char *p_;
};

}  // namespace

extern "C" ORVALT16_API int16_t ORVALT(char *pntr, int16_t liSQLLen, char *pntrError,
                                       int16_t liErrorLen, int16_t /*liReserved*/) {
    if (!pntr) return static_cast<int16_t>(orvalt::Code::kRefused);
    ErrorText errors(pntrError, liErrorLen);
    std::string_view report;
    orvalt::Code code = orvalt::Code::kRefused;
    // The statement must end within the buffer: never read past its
    // liSQLLen + 1 bytes.
    const void *nul = liSQLLen >= 0 ? std::memchr(pntr, '\0', std::size_t(liSQLLen) + 1) : nullptr;
    if (!nul) {
        report = orvalt::report::kTooLong;
    } else {
        ORVALT_TRY {
            CallerBuffer target(pntr);
            orvalt::Options options;
            options.layout = orvalt::Layout::kClassic;
            options.capacity = liSQLLen;
            code = orvalt::detail::run(
                std::string_view(pntr,
                                 static_cast<std::size_t>(static_cast<const char *>(nul) - pntr)),
                options, target, report);
        }
        ORVALT_CATCH(...) {
            code = orvalt::Code::kRefused;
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
    const BeepHook current = beepHook().load();
    if (current.hook) {
        current.hook(current.context);
    } else {
        orvalt::os::beep();
    }
    return 0;
}

extern "C" ORVALT16_API void ORVALTBEEPHOOK(orvalt_beep_hook hook, void *context) {
    orvalt::os::ProcessLock guard;
    beepHook().store(BeepHook{hook, context});
}

extern "C" ORVALT16_API int32_t ORVALTVERSION(void) {
    return static_cast<int32_t>(ORVALT16_VERSION_NUMBER);
}
