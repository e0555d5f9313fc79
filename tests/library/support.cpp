/*
 * Gives the library tests their string helpers, watched memory, a beep count and the demo samples.
 * callOrvalt() ties several of these together: it lays the statement out in a GuardedBuffer,
 * snapshots both buffers, arms the guards, calls ORVALT, disarms, and then judges guards, text and
 * report. Its beep count is the difference of the process-wide BeepCounter before and after the
 * call, so BeepCounter::install() must have run first, and beeps from other threads in that time
 * would be counted too. Reading a file that cannot be opened throws.
 */
#include "support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALT_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ORVALT_TEST_ASAN 1
#endif
#ifdef ORVALT_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

#ifndef ORVALT_DEMO_DIR
#error "ORVALT_DEMO_DIR must name data/demo"
#endif

namespace orvalt::test {

std::string lines(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (std::string_view p : parts) {
        // The flag, not an empty `out`, decides on the separator, so an empty first part keeps its
        // line: {"", "a"} gives CR LF and then "a".
        if (!first) out += "\r\n";
        out += p;
        first = false;
    }
    return out;
}

std::string lines(const std::vector<std::string> &parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += "\r\n";
        out += parts[i];
    }
    return out;
}

std::string visible(std::string_view s) {
    std::string out;
    // Taken as unsigned char so that bytes from 128 up compare as large values and print as two
    // hex digits, not as a sign-extended int.
    for (unsigned char c : s) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                // Writes the mark and then a real line break, so that a long text still shows line
                // by line in the failure message.
                out += "\\n\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                // Doubled, so that a backslash followed by "r" in the text cannot be mistaken for
                // a CR.
                out += "\\\\";
                break;
            default:
                if (c < 32 || c >= 127) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\x%02x", c);
                    out += b;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

// ---- GuardedBuffer ---------------------------------------------------------

GuardedBuffer::GuardedBuffer(std::size_t size, unsigned char fill) : size_(size) {
    // operator new gives at least 16-byte alignment and kGuard is a multiple
    // of 8, so the buffer starts on an ASan granule and both guards can be
    // poisoned exactly.
    block_ = static_cast<unsigned char *>(::operator new(size + 2 * kGuard));
    std::memset(block_, kPattern, kGuard);
    std::memset(block_ + kGuard, fill, size);
    std::memset(block_ + kGuard + size, kPattern, kGuard);
}

GuardedBuffer::~GuardedBuffer() {
    disarm();
    ::operator delete(block_);
}

void GuardedBuffer::put(std::string_view bytes) {
    // Copies no NUL and silently drops what exceeds size(); a caller that needs a terminator sets
    // it itself.
    std::memcpy(data(), bytes.data(), bytes.size() < size_ ? bytes.size() : size_);
}

std::string GuardedBuffer::contents() const {
    return std::string(reinterpret_cast<const char *>(block_ + kGuard), size_);
}

std::string GuardedBuffer::cString() const {
    const char *p = reinterpret_cast<const char *>(block_ + kGuard);
    return std::string(p, strnlen(p, size_));
}

// Reads the guards themselves, so under AddressSanitizer it must run after disarm(); on armed
// guards the check itself would be reported.
bool GuardedBuffer::guardsIntact() const {
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (block_[i] != kPattern || block_[kGuard + size_ + i] != kPattern) return false;
    }
    return true;
}

void GuardedBuffer::arm() {
#ifdef ORVALT_TEST_ASAN
    if (!armed_) {
        ASAN_POISON_MEMORY_REGION(block_, kGuard);
        ASAN_POISON_MEMORY_REGION(block_ + kGuard + size_, kGuard);
    }
#endif
    armed_ = true;
}

void GuardedBuffer::disarm() {
#ifdef ORVALT_TEST_ASAN
    if (armed_) {
        ASAN_UNPOISON_MEMORY_REGION(block_, kGuard);
        ASAN_UNPOISON_MEMORY_REGION(block_ + kGuard + size_, kGuard);
    }
#endif
    armed_ = false;
}

// ---- FencedBuffer ----------------------------------------------------------

FencedBuffer::FencedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds size up to whole pages. With 4096-byte pages, size 10 gives 4096 readable bytes, a
    // mapping of 8192 and data_ at base + 4086; size 0 gives no readable page, and data_ is the
    // start of the inaccessible one.
    const std::size_t readable = (size + page - 1) / page * page;
    mapSize_ = readable + page;
    map_ = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map_ == MAP_FAILED) throw std::runtime_error("mmap failed");
    char *base = static_cast<char *>(map_);
    if (mprotect(base + readable, page, PROT_NONE) != 0)
        throw std::runtime_error("mprotect failed");
    data_ = base + readable - size;
    std::memset(data_, 0x5A, size);
}

FencedBuffer::~FencedBuffer() {
    munmap(map_, mapSize_);
}

void FencedBuffer::put(std::string_view bytes) {
    std::memcpy(data_, bytes.data(), bytes.size() < size_ ? bytes.size() : size_);
}

// ---- beeps -------------------------------------------------------------------

std::atomic<long> BeepCounter::count{0};
std::atomic<long> BeepCounter::wrongContext{0};

namespace {
// Only its address matters: countBeep() compares it with the context it receives, to show that the
// hook hands back the pointer it was installed with.
int beepContext;
void countBeep(void *context) {
    if (context != &beepContext) BeepCounter::wrongContext.fetch_add(1);
    BeepCounter::count.fetch_add(1);
}
}  // namespace

void BeepCounter::install() {
    ORVALTBEEPHOOK(&countBeep, &beepContext);
}

// ---- ORVALT with guards --------------------------------------------------------

CCall callOrvalt(std::string_view statement, int16_t liSQLLen, const CCallOptions &options) {
    CCall r;
    // liSQLLen 99 gives 100 bytes, the last one for the NUL; a negative length gives an empty
    // buffer, so that touching even its first byte hits a guard.
    const std::size_t textSize = liSQLLen >= 0 ? static_cast<std::size_t>(liSQLLen) + 1 : 0;
    GuardedBuffer text(textSize);
    if (options.frontEndStyle) {
        std::memset(text.data(), ' ', textSize);
        if (textSize) text.data()[textSize - 1] = '\0';
        // Comes after the NUL is set: a statement of textSize bytes or more overwrites it, which
        // gives a buffer without a terminator.
        text.put(statement);
    } else {
        text.put(statement);
        if (statement.size() < textSize) text.data()[statement.size()] = '\0';
    }
    // A negative errorLen still gets 32 real bytes, so that a write despite the negative length
    // shows up in the comparison with errorBefore.
    const std::size_t errorSize =
        options.errorLen >= 0 ? static_cast<std::size_t>(options.errorLen) + 1 : 32;
    GuardedBuffer error(errorSize, options.frontEndStyle ? ' ' : 'E');
    if (options.frontEndStyle && errorSize) error.data()[errorSize - 1] = '\0';
    const std::string textBefore = text.contents();
    const std::string errorBefore = error.contents();

    text.arm();
    error.arm();
    const long beeps = BeepCounter::now();
    r.code = ORVALT(text.data(), liSQLLen, options.nullError ? nullptr : error.data(),
                    options.errorLen, options.reserved);
    r.beeps = BeepCounter::now() - beeps;
    text.disarm();
    error.disarm();

    r.textGuardsIntact = text.guardsIntact();
    r.errorGuardsIntact = error.guardsIntact();
    r.textUnchanged = text.contents() == textBefore;
    r.text = text.cString();
    // With a negative length or a null pointer the error buffer must stay as it was; a change is
    // reported through errorGuardsIntact, so that flag then covers the content as well as the
    // guards.
    if (options.errorLen < 0 || options.nullError) {
        // Nothing may be written at all.
        r.errorGuardsIntact = r.errorGuardsIntact && error.contents() == errorBefore;
        r.error.clear();
    } else {
        r.error = error.cString();
    }
    return r;
}

// ---- data ------------------------------------------------------------------------

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail bit of `s` here, but str() still returns an empty string, so it
    // is not treated as an error.
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> demoStatements() {
    std::vector<std::string> out;
    for (int i = 1; i <= 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.sql", i);
        out.push_back(readFile(std::string(ORVALT_DEMO_DIR) + name));
    }
    return out;
}

std::vector<std::string> demoTitles() {
    std::vector<std::string> out;
    std::istringstream in(readFile(std::string(ORVALT_DEMO_DIR) + "/titles.txt"));
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Also drops whitespace inside quotes and comments, so comparing ink alone does not show a change
// of spacing within a literal.
std::string ink(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    }
    return out;
}

}  // namespace orvalt::test
