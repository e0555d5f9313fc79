// libFuzzer target over ORVALT, with guard bytes around both buffers.
//
// Input: a 4-byte header, then the statement (up to 32767 bytes; NULs in it
// end it early, as they end the caller's text).
//   byte 0, bits 0-1: liSQLLen: 0 statement length + byte 1 (it fits),
//                     1 statement length (the NUL is the buffer's last byte),
//                     2 statement length - 1 - byte 1 % 8 (often too long),
//                     3 the 16-bit value of bytes 1-2 (anything, negative too)
//           bits 2-3: liErrorLen: 0 1023, 1 byte 3, 2 -(byte 3) - 1, 3 a null buffer
//           bit 4:    the text buffer filled with spaces up to liSQLLen (the
//                     front end's call shape), else a NUL right after the text
//           bit 5:    liReserved = byte 3 (otherwise 0)
// Checks: the guards are intact (under ASan they are also poisoned, so reads
// are caught too), the result is 0, -1 or -2, -2 leaves the text untouched,
// 0 keeps every character but whitespace and every protected region byte
// for byte, the error text stays
// within liErrorLen, one beep per report, and ORVALT agrees with
// orvalt::format.
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprints.h"
#include "inspect.h"
#include "orvalt/digest.h"
#include "orvalt/format.h"
#include "orvalt16.h"

namespace {

constexpr std::size_t kGuard = 64;
constexpr unsigned char kPattern = 0xA5;

long beeps = 0;
void countBeep(void *) {
    ++beeps;
}

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "orvalt_fuzz: %s\n", what);
    std::abort();
}

class Guarded {
  public:
    explicit Guarded(std::size_t size, unsigned char fill)
        : size_(size), block_(size + 2 * kGuard) {
        std::memset(block_.data(), kPattern, kGuard);
        std::memset(block_.data() + kGuard, fill, size);
        std::memset(block_.data() + kGuard + size, kPattern, kGuard);
    }
    char *data() { return reinterpret_cast<char *>(block_.data() + kGuard); }
    std::string contents() { return std::string(data(), size_); }
    void arm() {
        ASAN_POISON_MEMORY_REGION(block_.data(), kGuard);
        ASAN_POISON_MEMORY_REGION(block_.data() + kGuard + size_, kGuard);
    }
    void disarm() {
        ASAN_UNPOISON_MEMORY_REGION(block_.data(), kGuard);
        ASAN_UNPOISON_MEMORY_REGION(block_.data() + kGuard + size_, kGuard);
    }
    bool intact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (block_[i] != kPattern || block_[kGuard + size_ + i] != kPattern) return false;
        return true;
    }

  private:
    std::size_t size_;
    std::vector<unsigned char> block_;  // std::allocator: 16-byte aligned
};

std::string ink(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

// Every protected region of the prepared statement comes out byte for
// byte: matching the prepared text into the output (which only adds line
// breaks and spaces, and writes a line end of its own as CR LF, or as the
// lone CR it was), no byte may be added inside a region.
bool regionsIntact(std::string_view statement, std::string_view out) {
    const orvalt::inspect::Analysis a(statement);
    const std::string &prepared = a.prepared();
    std::vector<std::size_t> at(prepared.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        const bool lineEnd = prepared[i] == '\n' && !a.insideLiteral(static_cast<int>(i));
        for (;; ++j) {
            if (j >= out.size()) return false;
            if (lineEnd ? out.substr(j, 2) == "\r\n" : out[j] == prepared[i]) break;
            if (out[j] != ' ' && out[j] != '\r' && out[j] != '\n') return false;
        }
        at[i] = j;
        j += lineEnd ? 2 : 1;
    }
    for (const auto &[open, close] : a.regions())
        if (at[close] - at[open] != static_cast<std::size_t>(close - open)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t mode = data[0], b1 = data[1], b2 = data[2], b3 = data[3];
    std::string_view input(reinterpret_cast<const char *>(data + 4), size - 4);
    if (input.size() > 32767) input = input.substr(0, 32767);
    const int n = static_cast<int>(input.size());

    int k = 0;
    switch (mode & 3) {
        case 0:
            k = n + b1;
            break;
        case 1:
            k = n;
            break;
        case 2:
            k = n - 1 - b1 % 8;
            break;
        case 3:
            k = static_cast<int16_t>(static_cast<std::uint16_t>(b1 | (b2 << 8)));
            break;
    }
    if (k > 32767) k = 32767;
    if (k < -32768) k = -32768;
    const int16_t liSQLLen = static_cast<int16_t>(k);
    int16_t liErrorLen = 1023;
    bool nullError = false;
    switch ((mode >> 2) & 3) {
        case 0:
            liErrorLen = 1023;
            break;
        case 1:
            liErrorLen = b3;
            break;
        case 2:
            liErrorLen = static_cast<int16_t>(-b3 - 1);
            break;
        case 3:
            nullError = true;
            break;
    }
    const bool frontEnd = mode & 16;
    const int16_t reserved = (mode & 32) ? b3 : 0;

    const std::size_t textSize = liSQLLen >= 0 ? std::size_t(liSQLLen) + 1 : 0;
    Guarded text(textSize, frontEnd ? ' ' : 'Z');
    std::memcpy(text.data(), input.data(), std::min(textSize, input.size()));
    if (frontEnd) {
        if (textSize) text.data()[textSize - 1] = '\0';
        if (textSize && input.size() >= textSize) text.data()[textSize - 1] = input[textSize - 1];
    } else if (input.size() < textSize) {
        text.data()[input.size()] = '\0';
    }
    const std::size_t errorSize = liErrorLen >= 0 ? std::size_t(liErrorLen) + 1 : 16;
    Guarded error(errorSize, 'E');
    const std::string textBefore = text.contents();
    const std::string errorBefore = error.contents();

    beeps = 0;
    text.arm();
    error.arm();
    const int16_t code =
        ORVALT(text.data(), liSQLLen, nullError ? nullptr : error.data(), liErrorLen, reserved);
    text.disarm();
    error.disarm();

    if (!text.intact()) fail("text buffer guard overwritten");
    if (!error.intact()) fail("error buffer guard overwritten");
    if (code != 0 && code != -1 && code != -2) fail("result not 0, -1 or -2");
    if (code == -2 && text.contents() != textBefore) fail("-2 changed the caller's text");
    if (beeps != (code != 0 ? 1 : 0)) fail("not exactly one beep per report");

    const std::string after = text.contents();
    const std::size_t outLen = strnlen(after.data(), after.size());
    if (code != -2 && outLen == after.size()) fail("no NUL after the formatted text");
    if (code == -1 && outLen > std::size_t(liSQLLen)) fail("cut text longer than liSQLLen");
    if (code == 0 && int(outLen) > liSQLLen - 2) fail("result 0 for a text of K - 1 or more");

    // What the caller handed over: the buffer up to its first NUL within
    // liSQLLen + 1 bytes.
    std::string_view given(textBefore);
    const std::size_t nul = given.find('\0');
    const std::string_view statement = given.substr(0, nul);
    if (code == 0 && ink(after.substr(0, outLen)) != ink(statement))
        fail("formatting changed a character other than spaces and line breaks");
    if (code == 0 && !regionsIntact(statement, std::string_view(after.data(), outLen)))
        fail("formatting changed a protected region");

    if (nullError || liErrorLen < 0) {
        if (error.contents() != errorBefore) fail("the error buffer was written");
    } else {
        const std::string e = error.contents();
        const std::size_t elen = strnlen(e.data(), e.size());
        if (elen > std::size_t(liErrorLen)) fail("error text longer than liErrorLen");
        if ((code == 0) != (elen == 0) && liErrorLen > 0) fail("report and result disagree");
    }

    // The C++ entry gives the same result.
    const orvalt::Result r = orvalt::format(given, liSQLLen);
    if (static_cast<int>(r.code) != code) fail("orvalt::format gives another result code");
    if (code != -2 && r.text != after.substr(0, outLen)) fail("orvalt::format gives another text");
    if (code == -2 && r.text != statement && nul != std::string_view::npos)
        fail("orvalt::format changed a refused statement");
    if (!nullError && liErrorLen >= 0) {
        std::string reports;
        for (const auto &x : r.reports) reports += x;
        const std::string e = error.contents();
        if (std::string_view(e.data(), strnlen(e.data(), e.size())) !=
            std::string_view(reports).substr(0, std::size_t(liErrorLen)))
            fail("the error text is not the reports of orvalt::format");
    }

    // A statement's shape, in the dialect the first byte names: normalising
    // it again changes nothing, and it has the statement's fingerprint.
    orvalt::Options shapes;
    shapes.dialect = static_cast<orvalt::Dialect>((mode >> 6) % 4);
    const std::string shape = orvalt::normalize(input, shapes);
    if (orvalt::normalize(shape, shapes) != shape) fail("normalising a shape changed it");
    if (orvalt::fingerprint(shape, shapes) != orvalt::fingerprint(input, shapes))
        fail("a shape's fingerprint is not its statement's");
    // Read straight from the bytes or over stored tokens: one value.
    if (orvalt::fingerprint(input, shapes) != orvalt::detail::fingerprintOfTokens(input, shapes))
        fail("the fingerprint read from the bytes is not the one over tokens");
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    ORVALTBEEPHOOK(&countBeep, nullptr);
    return 0;
}
