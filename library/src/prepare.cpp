// Preparation: trimming, CR LF removal, the two copies, and one pass that
// finds the quoted literals and what lies outside them.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"

namespace orvalt::detail {

namespace {

void copyFolded(const char *from, std::size_t n, char *verbatim, char *search) {
    std::memcpy(verbatim, from, n);
    // Only A to Z fold; every other byte, 8-bit ones included, stays. A to Z
    // have bit 5 clear, so setting it folds them.
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    auto *out = reinterpret_cast<unsigned char *>(search);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char upper = static_cast<unsigned char>(in[i] - 'A') < 26;
        out[i] = in[i] | static_cast<unsigned char>(upper << 5);
    }
}

// The closing quote of the literal opened at `open`, or kNone when it is
// never closed. A doubled quote stands for itself inside the literal.
Pos closingQuote(const char *s, Pos open, Pos end) {
    const char quote = s[open];
    Pos at = open + 1;
    for (;;) {
        const void *hit = std::memchr(s + at, quote, static_cast<std::size_t>(end - at));
        if (!hit) return kNone;
        at = static_cast<Pos>(static_cast<const char *>(hit) - s);
        if (s[at + 1] != quote) return at;
        at += 2;
    }
}

enum CharClass : unsigned char { kPlain, kQuote, kComma, kOpen, kClose, kSpace };

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> t{};
    t['\''] = t['"'] = kQuote;
    t[','] = kComma;
    t['('] = kOpen;
    t[')'] = kClose;
    t[' '] = kSpace;
    return t;
}();

}  // namespace

void prepare(Call &c, std::string_view in) {
    // Only trailing spaces go; the first character is never tested, so a
    // text of spaces keeps one.
    std::size_t len = in.size();
    if (len > 0) {
        std::size_t i = len - 1;
        while (i > 0 && in[i] == ' ') --i;
        len = i + 1;
    }

    // Both copies in one block, obtained however short the statement is.
    // The search copy is followed by zeros, so that the scan may read whole
    // blocks past its end.
    char *verbatim = static_cast<char *>(c.memory->allocate(2 * (len + 1) + kScanPadding, 16));
    char *search = verbatim + len + 1;

    // CR LF pairs are dropped without a replacement, scanning on after each
    // pair, so a CR and an LF that only meet through a removal both stay.
    const char *p = in.data();
    const char *stop = p + len;
    std::size_t out = 0;
    while (p < stop) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', stop - p));
        const char *chunkEnd = cr ? cr : stop;
        copyFolded(p, chunkEnd - p, verbatim + out, search + out);
        out += chunkEnd - p;
        p = chunkEnd;
        if (p == stop) break;
        if (p + 1 < stop && p[1] == '\n') {
            p += 2;
        } else {
            verbatim[out] = search[out] = '\r';
            ++out;
            ++p;
        }
    }
    verbatim[out] = '\0';
    std::memset(search + out, 0, len - out + kScanPadding + 1);
    c.verbatim = verbatim;
    c.search = search;
    c.end = static_cast<Pos>(out);
}

namespace {

// Deals with the character at p, which is not plain; returns where the scan
// goes on (past a literal, or just after p).
inline Pos scanOne(Call &c, Pos p, bool &literalsOpen) {
    const char *s = c.search;
    switch (kClasses[static_cast<unsigned char>(s[p])]) {
        case kQuote: {
            // Once a quote was never closed, or the table is full, quotes
            // protect nothing.
            if (!literalsOpen) break;
            if (static_cast<int>(c.literals.size()) == kMaxLiterals) {
                literalsOpen = false;
                break;
            }
            const Pos close = closingQuote(s, p, c.end);
            if (close == kNone) {
                literalsOpen = false;
                break;
            }
            c.literals.push_back({p, close});
            return close + 1;
        }
        case kComma:
            c.commas.push_back(p);
            break;
        case kOpen:
            c.parens.push_back(p);
            if (mayStartKeyword(s[p + 1])) noteKeyword(c, p + 1);
            break;
        case kClose:
            c.parens.push_back(p);
            break;
        case kSpace:
            // The copy is NUL-terminated, so looking ahead stops at the end
            // by itself.
            if ((s[p + 1] == 'a' && s[p + 2] == 'n' && s[p + 3] == 'd' && s[p + 4] == ' ') ||
                (s[p + 1] == 'o' && s[p + 2] == 'r' && s[p + 3] == ' '))
                c.connectives.push_back(p);
            if (mayStartKeyword(s[p + 1])) noteKeyword(c, p + 1);
            break;
        default:
            break;
    }
    return p + 1;
}

}  // namespace

void scan(Call &c) {
    const char *s = c.search;
    const Pos end = c.end;
    // Room for what typical SQL holds, so that the tables seldom grow.
    const std::size_t n = static_cast<std::size_t>(end);
    c.literals.reserve(std::min<std::size_t>(n / 8 + 4, kMaxLiterals));
    c.commas.reserve(n / 8 + 8);
    c.connectives.reserve(n / 16 + 4);
    c.parens.reserve(n / 16 + 4);
    c.rows.reserve(kKindCount * kMaxPerKeyword);
    bool literalsOpen = true;
    if (end > 0) noteKeyword(c, 0);
    Pos p = 0;
#if defined(__SSE2__)
    // Most characters are plain: find the others sixteen at a time. The
    // padding after the text is zeros, which are plain.
    const __m128i quote = _mm_set1_epi8('\''), dquote = _mm_set1_epi8('"'),
                  comma = _mm_set1_epi8(','), open = _mm_set1_epi8('('), close = _mm_set1_epi8(')'),
                  space = _mm_set1_epi8(' ');
    while (p < end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, dquote)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, space))),
            _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        const Pos block = p;
        p = block + 16;
        while (mask) {
            const Pos at = block + __builtin_ctz(mask);
            const Pos next = scanOne(c, at, literalsOpen);
            if (next != at + 1) {  // skipped a literal: go on right after it
                p = next;
                break;
            }
            mask &= mask - 1;
        }
    }
#else
    while (p < end)
        p = kClasses[static_cast<unsigned char>(s[p])] == kPlain ? p + 1
                                                                 : scanOne(c, p, literalsOpen);
#endif
}

bool insideLiteral(const Call &c, Pos p) {
    auto it = std::upper_bound(c.literals.begin(), c.literals.end(), p,
                               [](Pos q, const Literal &l) { return q < l.open; });
    return it != c.literals.begin() && std::prev(it)->close >= p;
}

}  // namespace orvalt::detail
