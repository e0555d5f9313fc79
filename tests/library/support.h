// Helpers shared by the library tests: buffers with guard bytes, a buffer
// whose end touches an unreadable page, a beep counter, the demo samples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"
#include "orvalt16.h"

namespace orvalt::test {

// The result codes as ORVALT returns them, which the tables of cases
// compare with both ORVALT's result and codeOf(Result::code).
inline constexpr int kFormatted = static_cast<int>(Code::kFormatted);
inline constexpr int kTruncated = static_cast<int>(Code::kTruncated);
inline constexpr int kRefused = static_cast<int>(Code::kRefused);
inline constexpr int codeOf(Code code) {
    return static_cast<int>(code);
}

// The statement's lines joined with CR LF (no CR LF after the last one).
std::string lines(std::initializer_list<std::string_view> parts);
std::string lines(const std::vector<std::string> &parts);

// Shows control characters, so that a failing comparison can be read.
std::string visible(std::string_view s);

// A buffer of `size` bytes with `kGuard` guard bytes of a fixed pattern
// before and after it. While armed (between arm() and disarm()), under
// AddressSanitizer the guards are also poisoned, so that a read of them is
// reported, not only a write.
class GuardedBuffer {
  public:
    static constexpr std::size_t kGuard = 64;
    static constexpr unsigned char kPattern = 0xA5;

    explicit GuardedBuffer(std::size_t size, unsigned char fill = 0x5A);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    char *data() { return reinterpret_cast<char *>(block_ + kGuard); }
    std::size_t size() const { return size_; }
    // Copies `bytes` to the start of the buffer (at most size() bytes).
    void put(std::string_view bytes);
    // The whole buffer, for comparison with a snapshot.
    std::string contents() const;
    // The buffer up to its first NUL (or all of it when there is none).
    std::string cString() const;
    bool guardsIntact() const;

    void arm();
    void disarm();

  private:
    unsigned char *block_;
    std::size_t size_;
    bool armed_ = false;
};

// `size` readable bytes that end exactly where an inaccessible page begins:
// any read or write past the end faults. `size` may be 0.
class FencedBuffer {
  public:
    explicit FencedBuffer(std::size_t size);
    ~FencedBuffer();
    FencedBuffer(const FencedBuffer &) = delete;
    FencedBuffer &operator=(const FencedBuffer &) = delete;
    char *data() { return data_; }
    std::size_t size() const { return size_; }
    void put(std::string_view bytes);
    std::string contents() const { return std::string(data_, size_); }

  private:
    void *map_ = nullptr;
    std::size_t mapSize_ = 0;
    char *data_ = nullptr;
    std::size_t size_ = 0;
};

// Counts the beeps of MYBEEP through ORVALTBEEPHOOK. Installed for the whole
// test program by main() (see main.cpp), so no test ever writes BEL.
struct BeepCounter {
    static std::atomic<long> count;
    static std::atomic<long> wrongContext;
    static void install();
    static long now() { return count.load(); }
};

// Result of one ORVALT call made by callOrvalt().
struct CCall {
    int16_t code = 0;
    std::string text;   // text buffer up to its first NUL
    std::string error;  // error buffer up to its first NUL (empty when none)
    long beeps = 0;
    bool textGuardsIntact = true;
    bool errorGuardsIntact = true;
    bool textUnchanged = true;  // the whole text buffer is as before the call
};

struct CCallOptions {
    int16_t errorLen = 1023;
    int16_t reserved = 0;
    bool frontEndStyle =
        false;  // fill the text buffer with spaces up to liSQLLen,
                // the error buffer with spaces, as the main window's Format command does
    bool nullError = false;
};

// Calls ORVALT with a guarded text buffer of liSQLLen + 1 bytes holding the
// statement and a NUL (or, front-end style, the statement filled up with
// spaces and a NUL at liSQLLen), and a guarded error buffer of errorLen + 1
// bytes filled with junk.
CCall callOrvalt(std::string_view statement, int16_t liSQLLen, const CCallOptions &options = {});

// The ten demo samples of the demo window (data/demo/01.sql ... 10.sql).
std::vector<std::string> demoStatements();
std::vector<std::string> demoTitles();
std::string readFile(const std::string &path);

// Characters other than space, TAB, CR and LF, in order: formatting only
// adds spaces and line breaks and preparation only removes or collapses
// whitespace, so this is the same before and after a successful call.
std::string ink(std::string_view s);

}  // namespace orvalt::test
