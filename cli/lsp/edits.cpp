#include "lsp/edits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "worker_pool.h"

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

// 0xFF for each whitespace byte of the block: \t to \r, and the space.
__m128i spaceMask(__m128i v) {
    const __m128i controls = _mm_sub_epi8(v, _mm_set1_epi8('\t'));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(controls, _mm_set1_epi8(4)), controls);
    return _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
}

unsigned spaceBits(__m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(spaceMask(v)));
}

__m128i bytesLike(__m128i v, char mask, char value) {
    return _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(mask)), _mm_set1_epi8(value));
}

// extraUnits summed over the bytes of the block that `bits` names.
int extraUnits(__m128i v, unsigned bits) {
    const unsigned continuing =
        static_cast<unsigned>(_mm_movemask_epi8(bytesLike(v, '\xC0', '\x80'))) & bits;
    const unsigned fours =
        static_cast<unsigned>(_mm_movemask_epi8(bytesLike(v, '\xF8', '\xF0'))) & bits;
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

// Whether text[k] ends a line: an LF, or a CR that no LF follows.
bool endsLine(std::string_view text, std::size_t k) {
    return text[k] == '\n' || (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n'));
}

// Two whitespace runs, mostly of a byte or two: compared without a call.
bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// How many bytes of text[from, to) are marked: `block` gives a block's
// marks as bytes of 0xFF (SSE2), `byte` a byte's as 1; a block may look at
// the byte after it.
template <typename Block, typename Byte>
std::size_t countMarked(std::string_view text, std::size_t from, std::size_t to, Block block,
                        Byte byte) {
    std::size_t n = 0;
    std::size_t k = from;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Each byte of the sums counts up to 255 blocks.
    while (k + kBlock <= to && k + kBlock < text.size()) {
        __m128i sums = zero;
        for (int r = 0; r < 255 && k + kBlock <= to && k + kBlock < text.size(); ++r, k += kBlock)
            sums = _mm_sub_epi8(sums, block(text.data() + k));
        const __m128i total = _mm_sad_epu8(sums, zero);
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(total) + _mm_extract_epi16(total, 4));
    }
#endif
    for (; k < to; ++k) n += byte(k) ? std::size_t{1} : 0;
    return n;
}

std::size_t countNonSpace(std::string_view text, std::size_t from, std::size_t to) {
    return countMarked(
        text, from, to,
#if defined(__SSE2__)
        [](const char *p) { return _mm_cmpeq_epi8(spaceMask(load(p)), _mm_setzero_si128()); },
#else
        nullptr,
#endif
        [&](std::size_t k) { return !isSpace(text[k]); });
}

// Line ends as the protocol counts them: LF, and a CR that no LF follows.
std::size_t countLineEnds(std::string_view text, std::size_t from, std::size_t to) {
    return countMarked(
        text, from, to,
#if defined(__SSE2__)
        [](const char *p) {
            const __m128i v = load(p);
            const __m128i lonelyCr =
                _mm_andnot_si128(_mm_cmpeq_epi8(load(p + 1), _mm_set1_epi8('\n')),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
            return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), lonelyCr);
        },
#else
        nullptr,
#endif
        [&](std::size_t k) { return endsLine(text, k); });
}

// The units of text[from, to), which holds no line end.
std::int64_t unitsOf(std::string_view text, std::size_t from, std::size_t to, Encoding encoding) {
    auto units = static_cast<std::int64_t>(to - from);
    if (encoding == Encoding::kUtf8) return units;
    const auto like = [&](char mask, char value) {
        return static_cast<std::int64_t>(countMarked(
            text, from, to,
#if defined(__SSE2__)
            [=](const char *p) { return bytesLike(load(p), mask, value); },
#else
            nullptr,
#endif
            [&](std::size_t k) {
                return static_cast<unsigned char>(text[k] & mask) ==
                       static_cast<unsigned char>(value);
            }));
    };
    return units + like('\xF8', '\xF0') - like('\xC0', '\x80');
}

// The offset of the byte of text[from, ...) that `n` bytes other than
// whitespace come before; npos when there is none.
std::size_t nonSpaceAfter(std::string_view text, std::size_t from, std::size_t n) {
    std::size_t k = from;
#if defined(__SSE2__)
    // Stretches of 256 bytes are counted whole until the one that holds it.
    constexpr std::size_t kStretch = 16 * kBlock;
    for (; k + kStretch < text.size(); k += kStretch) {
        const std::size_t here = countNonSpace(text, k, k + kStretch);
        if (here > n) break;
        n -= here;
    }
#endif
    for (; k < text.size(); ++k)
        if (!isSpace(text[k]) && n-- == 0) return k;
    return std::string_view::npos;
}

// The position of the old text's offset that the pass has reached, moved
// on over the bytes the pass moves over. Lines end at LF, CR LF or a lone
// CR; the offset between a CR and its LF stays on the CR's line.
class Counter {
  public:
    Counter(std::string_view text, Encoding encoding, Position start)
        : text_(text), encoding_(encoding), position_(start) {}

    const Position &position() const { return position_; }

    // Over whitespace: one unit a byte, line ends aside.
    void overSpace(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            if (endsLine(text_, k)) {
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

// A stretch of the two texts that the pass takes on its own: it begins
// where the pass over the whole would stand at the start of a step.
struct Part {
    std::size_t i = 0;  // before[i, iEnd)
    std::size_t iEnd = 0;
    std::size_t j = 0;  // after[j, jEnd)
    std::size_t jEnd = 0;
    Position start;  // of offset i
};

// The pass over one part; `text` is the whole old text.
bool pass(std::string_view text, std::string_view after, const Part &part, Encoding encoding,
          EditSink &sink, std::int64_t &at) {
    Counter counter(text, encoding, part.start);
    const std::string_view before = text.substr(0, part.iEnd);
    after = after.substr(0, part.jEnd);
    std::size_t i = part.i;
    std::size_t j = part.j;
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

}  // namespace

bool whitespaceEdits(std::string_view before, std::string_view after, Encoding encoding,
                     EditSink &sink, std::int64_t &at) {
    return pass(before, after, {0, before.size(), 0, after.size(), {}}, encoding, sink, at);
}

EditsJson::EditsJson(std::size_t expected) {
    room(expected);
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
    put(",{\"range\":{\"start\":{\"line\":");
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

namespace {

// Edits that `keep` chooses go on to `next`.
class Kept final : public EditSink {
  public:
    Kept(const std::function<bool(const Edit &)> &keep, EditSink &next)
        : keep_(keep), next_(next) {}
    void take(const Edit &edit) override {
        if (keep_(edit)) next_.take(edit);
    }

  private:
    const std::function<bool(const Edit &)> &keep_;
    EditSink &next_;
};

// A part is worth a thread from this many bytes on.
constexpr std::size_t kPartBytes = std::size_t{1} << 20;
constexpr unsigned kMostParts = 8;

// Cuts the texts into up to `count` parts of about the same length, each
// but the first beginning at a whitespace run of the old text that a word
// follows, and at the run before the same word in the new text; fewer when
// the new text has no such word (it then differs, and the last part, which
// runs to both ends, finds where).
std::vector<Part> cut(std::string_view before, std::string_view after, Encoding encoding,
                      std::size_t count) {
    std::vector<Part> parts;
    Part part{0, 0, 0, 0, {}};
    std::size_t word = 0;  // the last cut's word: the next lies past it
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t p = std::max(k * before.size() / count, word + 1);
        while (p < before.size() && !(isSpace(before[p - 1]) && !isSpace(before[p]))) ++p;
        if (p >= before.size()) break;
        std::size_t i = p;
        while (i > part.i && isSpace(before[i - 1])) --i;
        if (i == part.i) continue;  // only whitespace before the first word
        // The word's place in the new text: as many bytes other than
        // whitespace before it.
        const std::size_t q = nonSpaceAfter(after, part.j, countNonSpace(before, part.i, i));
        if (q == std::string_view::npos || after[q] != before[p]) break;
        std::size_t j = q;
        while (j > part.j && isSpace(after[j - 1])) --j;
        Position start = part.start;
        start.line += static_cast<std::int64_t>(countLineEnds(before, part.i, i));
        // The line's start, when it is in this part (i follows a word, so
        // never stands between a CR and its LF).
        std::size_t line = i;
        while (line > part.i && before[line - 1] != '\n' && before[line - 1] != '\r') --line;
        if (line > part.i) {
            start.character = unitsOf(before, line, i, encoding);
        } else {
            start.character += unitsOf(before, part.i, i, encoding);
        }
        part.iEnd = i;
        part.jEnd = j;
        parts.push_back(part);
        part = {i, 0, j, 0, start};
        word = p;
    }
    part.iEnd = before.size();
    part.jEnd = after.size();
    parts.push_back(part);
    return parts;
}

}  // namespace

bool TextEdits::find(std::string_view before, std::string_view after, Encoding encoding,
                     const std::function<bool(const Edit &)> &keep, std::int64_t &at) {
    const std::size_t count = std::min<std::size_t>(
        {before.size() / kPartBytes, std::thread::hardware_concurrency(), kMostParts});
    const std::vector<Part> parts = cut(before, after, encoding, std::max<std::size_t>(count, 1));
    parts_.clear();
    parts_.reserve(parts.size());
    // Room for thrice the texts: what a text of short lines laid out anew
    // takes, so that no part grows while the others run (a move of pages
    // stops every thread of the process); room never written costs no memory.
    for (const Part &part : parts)
        parts_.emplace_back(3 * ((part.iEnd - part.i) + (part.jEnd - part.j)));
    auto passOver = [&](const Part &part, EditsJson &out, std::int64_t &where) {
        if (!keep) return pass(before, after, part, encoding, out, where);
        Kept kept(keep, out);
        return pass(before, after, part, encoding, kept, where);
    };
    if (parts.size() > 1) {
        std::vector<char> ok(parts.size(), 0);
        std::vector<std::exception_ptr> failed(parts.size());
        auto run = [&](std::size_t k) {
            try {
                std::int64_t where = 0;
                ok[k] = passOver(parts[k], parts_[k], where);
            } catch (...) {
                failed[k] = std::current_exception();
            }
        };
        std::vector<std::function<void()>> tasks;
        for (std::size_t k = 1; k < parts.size(); ++k) tasks.emplace_back([&run, k] { run(k); });
        WorkerPool &pool = WorkerPool::shared();
        bool started = true;
        try {
            pool.start(std::move(tasks));
        } catch (const std::system_error &) {
            started = false;  // no threads to be had: those started end, then all on this one
        }
        if (started) run(0);
        pool.wait();
        for (const std::exception_ptr &e : failed)
            if (e) std::rethrow_exception(e);
        if (started && std::all_of(ok.begin(), ok.end(), [](char b) { return b != 0; }))
            return true;
        // A difference, or no threads: once over the whole, which finds the
        // first difference as the parts cannot.
        parts_.clear();
        parts_.emplace_back(before.size() + after.size());
    }
    const bool same = passOver({0, before.size(), 0, after.size(), {}}, parts_[0], at);
    if (!same) parts_.clear();
    return same;
}

std::vector<std::string_view> TextEdits::json() const {
    std::vector<std::string_view> out{"["};
    for (const EditsJson &part : parts_) {
        std::string_view text = part.text();
        // The comma before the first edit goes.
        if (out.size() == 1 && !text.empty()) text.remove_prefix(1);
        if (!text.empty()) out.push_back(text);
    }
    out.emplace_back("]");
    return out;
}

}  // namespace orvalt::cli::lsp
