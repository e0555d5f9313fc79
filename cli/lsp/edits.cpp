#include "lsp/edits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalt::cli::lsp {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What a byte adds to the UTF-16 units of its text beyond the one a byte
// counts: a byte that continues a character none, a lead of four bytes
// (from U+10000 on, a surrogate pair) one more.
int extraUnits(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<int>((u & 0xF8) == 0xF0) - static_cast<int>((u & 0xC0) == 0x80);
}

// A document is mostly short words and single spaces: the scans below take
// 16 bytes a step where SSE2 is there, the rest byte by byte.
#if defined(__SSE2__)
constexpr std::size_t kBlock = 16;

__m128i load(const char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// A bit for each whitespace byte of the block: \t to \r, and the space.
unsigned spaceBits(__m128i v) {
    const __m128i controls = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(controls, _mm_set1_epi8(4)), controls);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))));
}

// extraUnits summed over the bytes of the block that `bits` names.
int extraUnits(__m128i v, unsigned bits) {
    const auto bitsOf = [&v](char mask, char value) {
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(mask)), _mm_set1_epi8(value))));
    };
    const unsigned continuing = bitsOf('\xC0', '\x80') & bits;
    const unsigned fours = bitsOf('\xF8', '\xF0') & bits;
    if ((continuing | fours) == 0) return 0;  // ASCII, nearly always
    return std::popcount(fours) - std::popcount(continuing);
}
#endif

std::size_t runEnd(std::string_view text, std::size_t i) {
    if (i < text.size() && !isSpace(text[i])) return i;  // no run, as between "a" and ","
#if defined(__SSE2__)
    for (; i + kBlock <= text.size(); i += kBlock) {
        const unsigned other = ~spaceBits(load(text.data() + i)) & 0xFFFF;
        if (other != 0) return i + static_cast<std::size_t>(std::countr_zero(other));
    }
#endif
    while (i < text.size() && isSpace(text[i])) ++i;
    return i;
}

// How many bytes `a` and `b` have the same from their starts before a
// whitespace byte of `a`; `extra` gains their extraUnits.
std::size_t sameText(std::string_view a, std::string_view b, std::int64_t &extra) {
    const std::size_t size = std::min(a.size(), b.size());
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + kBlock <= size; k += kBlock) {
        const __m128i x = load(a.data() + k);
        const auto same =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, load(b.data() + k))));
        const unsigned stop = (~same & 0xFFFF) | spaceBits(x);
        const unsigned taken = stop == 0 ? 0xFFFF : (1u << std::countr_zero(stop)) - 1;
        extra += extraUnits(x, taken);
        if (stop != 0) return k + static_cast<std::size_t>(std::countr_zero(stop));
    }
#endif
    for (; k < size && !isSpace(a[k]) && a[k] == b[k]; ++k) extra += extraUnits(a[k]);
    return k;
}

// Two whitespace runs, mostly of a byte or two: compared without a call.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// The position of the old text's offset that the pass has reached, moved
// on over the bytes the pass moves over. Lines end at LF, CR LF or a lone
// CR; the offset between a CR and its LF stays on the CR's line.
class Counter {
  public:
    Counter(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding) {}

    const Position &position() const { return position_; }

    // Over whitespace: one unit a byte, line ends aside.
    void overSpace(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const char c = text_[k];
            if (c == '\n' || (c == '\r' && (k + 1 == text_.size() || text_[k + 1] != '\n'))) {
                ++position_.line;
                position_.character = 0;
            } else {
                ++position_.character;
            }
        }
    }

    // Over `bytes` of text without a line end, which are `extra` UTF-16
    // units more.
    void overText(std::size_t bytes, std::int64_t extra) {
        position_.character += static_cast<std::int64_t>(bytes);
        if (encoding_ == Encoding::kUtf16) position_.character += extra;
    }

  private:
    std::string_view text_;
    Encoding encoding_;
    Position position_;
};

}  // namespace

bool whitespaceEdits(std::string_view before, std::string_view after, Encoding encoding,
                     EditSink &sink, std::int64_t &at) {
    Counter counter(before, encoding);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < before.size() || j < after.size()) {
        const std::size_t iEnd = runEnd(before, i);
        const std::size_t jEnd = runEnd(after, j);
        std::string_view a = before.substr(i, iEnd - i);
        std::string_view b = after.substr(j, jEnd - j);
        if (!same(a, b)) {
            // Only the middle that differs; never a cut between the CR and
            // the LF of a line end, where no position of the client lies.
            std::size_t head = 0;
            while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
            if (head > 0 && a[head - 1] == '\r' && head < a.size() && a[head] == '\n') --head;
            std::size_t tail = 0;
            while (tail < a.size() - head && tail < b.size() - head &&
                   a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
                ++tail;
            if (tail > 0 && a[a.size() - tail] == '\n' && a.size() - tail > head &&
                a[a.size() - tail - 1] == '\r')
                --tail;
            Edit edit;
            edit.begin = static_cast<std::int64_t>(i + head);
            edit.end = static_cast<std::int64_t>(iEnd - tail);
            edit.text = b.substr(head, b.size() - head - tail);
            counter.overSpace(i, i + head);
            edit.from = counter.position();
            counter.overSpace(i + head, iEnd - tail);
            edit.to = counter.position();
            counter.overSpace(iEnd - tail, iEnd);
            sink.take(edit);
        } else {
            counter.overSpace(i, iEnd);
        }
        i = iEnd;
        j = jEnd;
        // The text between whitespace runs must be the same, byte for byte.
        std::int64_t extra = 0;
        const std::size_t n = sameText(before.substr(i), after.substr(j), extra);
        counter.overText(n, extra);
        i += n;
        j += n;
        // A run of one may stand against none in the other ("a,b" and
        // "a, b"); two different bytes, or text against the end, may not.
        const bool beforeGoesOn = i < before.size() && !isSpace(before[i]);
        const bool afterGoesOn = j < after.size() && !isSpace(after[j]);
        if ((beforeGoesOn && afterGoesOn) || (beforeGoesOn && j == after.size()) ||
            (afterGoesOn && i == before.size())) {
            at = static_cast<std::int64_t>(i);
            return false;
        }
    }
    return true;
}

EditsJson::EditsJson(std::size_t expected) {
    room(expected + 2);
    data_.get()[size_++] = '[';
}

char *EditsJson::room(std::size_t n) {
    if (capacity_ - size_ < n) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + n);
        char *grown = static_cast<char *>(std::realloc(data_.get(), capacity));
        if (grown == nullptr) throw std::bad_alloc();
        data_.release();
        data_.reset(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void EditsJson::take(const Edit &edit) {
    // The most an edit takes: its fixed text, four numbers and each byte of
    // its text escaped to six.
    constexpr std::size_t kFixed = 96 + 4 * 20;
    char *const start = room(kFixed + 6 * edit.text.size());
    char *p = start;
    auto put = [&p](std::string_view s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    auto number = [&p](std::int64_t n) { p = std::to_chars(p, p + 20, n).ptr; };
    put(size_ == 1 ? "{\"range\":{\"start\":{\"line\":" : ",{\"range\":{\"start\":{\"line\":");
    number(edit.from.line);
    put(",\"character\":");
    number(edit.from.character);
    put("},\"end\":{\"line\":");
    number(edit.to.line);
    put(",\"character\":");
    number(edit.to.character);
    put("}},\"newText\":\"");
    // Whitespace only: the escapes JSON needs for it; spaces, most of it,
    // copied as they are.
    const char *s = edit.text.data();
    const char *const end = s + edit.text.size();
    while (s < end) {
        const char *spaces = s;
        while (s < end && *s == ' ') ++s;
        std::memcpy(p, spaces, static_cast<std::size_t>(s - spaces));
        p += s - spaces;
        if (s == end) break;
        switch (*s++) {
            case '\n':
                put("\\n");
                break;
            case '\r':
                put("\\r");
                break;
            case '\t':
                put("\\t");
                break;
            case '\f':
                put("\\f");
                break;
            case '\v':
                put("\\u000b");
                break;
            default:
                *p++ = s[-1];
        }
    }
    put("\"}");
    size_ += static_cast<std::size_t>(p - start);
}

std::string_view EditsJson::text() {
    *room(1) = ']';
    return {data_.get(), size_ + 1};
}

}  // namespace orvalt::cli::lsp
