// The marks scan: per block of sixteen bytes, the commas, parentheses and
// the places a key word or " and " / " or " may follow, recorded into the
// Call's tables. Inline, as the lexer's one-pass path records with it too.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"
#include "keywords.h"

namespace orvalt::detail {

// "and " or "or " follows.
inline bool isConnective(std::uint32_t word) {
    return word == prefixOf("and ") || (word & 0xFFFFFF) == (prefixOf("or  ") & 0xFFFFFF);
}

// The bytes of a block of sixteen that the scan records, one bit per byte.
struct Marks {
    unsigned commas = 0;
    unsigned parens = 0;   // "(" and ")"
    unsigned starts = 0;   // " " and "(": a key word may follow
    unsigned openers = 0;  // bytes that may open a region (the fused pass only)
};

// The marks of the sixteen bytes at s, all readable.
inline Marks marksOf(const char *s) {
    Marks m;
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    const auto bits = [&v](char ch) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(ch))));
    };
    const unsigned open = bits('(');
    m.commas = bits(',');
    m.parens = open | bits(')');
    m.starts = open | bits(' ');
    const __m128i openers = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('$'))));
    m.openers = static_cast<unsigned>(_mm_movemask_epi8(openers));
#else
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned bit = 1u << i;
        switch (s[i]) {
            case ',':
                m.commas |= bit;
                break;
            case '(':
                m.parens |= bit;
                m.starts |= bit;
                break;
            case ')':
                m.parens |= bit;
                break;
            case ' ':
                m.starts |= bit;
                break;
            case '\'':
            case '"':
            case '-':
            case '/':
            case '$':
                m.openers |= bit;
                break;
            default:
                break;
        }
    }
#endif
    return m;
}

inline int lowestBit(unsigned mask) {
    return __builtin_ctz(mask);
}

// Records the marked bytes of the block at `base` that `keep` selects: the
// commas, the parentheses, " and " and " or ", and the key words after a
// space or "(". Each table stays in text order. The search copy is followed
// by zeros, so that the look ahead stays in it; no region starts with a
// letter of " and ", " or " or a key word, so it never matches into one.
[[gnu::always_inline]] inline void record(Call &c, Pos base, const Marks &m, unsigned keep) {
    for (unsigned k = m.commas & keep; k; k &= k - 1) c.commas.push_back(base + lowestBit(k));
    for (unsigned k = m.parens & keep; k; k &= k - 1) c.parens.push_back(base + lowestBit(k));
    for (unsigned k = m.starts & keep; k; k &= k - 1) {
        const Pos p = base + lowestBit(k);
        const std::uint32_t word = wordAt(c.search + p + 1);
        if (isConnective(word) && c.search[p] == ' ') c.connectives.push_back(p);
        if (mayBeKeyword(word)) noteKeyword(c, p + 1);
    }
}

// The bits of the first n bytes of a block.
inline unsigned firstBytes(Pos n) {
    return n >= 16 ? 0xFFFFu : (1u << n) - 1;
}

// Room for what typical SQL holds, so that the tables seldom grow.
inline void reserveScanTables(Call &c, std::size_t n) {
    c.commas.reserve(n / 8 + 8);
    c.connectives.reserve(n / 16 + 4);
    c.parens.reserve(n / 16 + 4);
    c.rows.reserve(kKindCount * kMaxPerKeyword);
}

}  // namespace orvalt::detail
