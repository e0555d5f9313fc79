// The statement's two copies: the verbatim one and the search copy, with A
// to Z folded to lower case, sixteen bytes at a time where SSE2 is there.
// Inline, as the lexer copies each stretch between two regions with them.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalt::detail {

inline void copyFolded(const char *from, std::size_t n, char *verbatim, char *search) {
    std::memcpy(verbatim, from, n);
    // Only A to Z fold; every other byte, 8-bit ones included, stays. A to Z
    // have bit 5 clear, so setting it folds them.
    std::size_t i = 0;
#if defined(__SSE2__)
    // Signed compares: 8-bit bytes are negative and never in A to Z.
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1),
                  bit5 = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(search + i),
                         _mm_or_si128(v, _mm_and_si128(upper, bit5)));
    }
#endif
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    auto *out = reinterpret_cast<unsigned char *>(search);
    for (; i < n; ++i) {
        const unsigned char upper = static_cast<unsigned char>(in[i] - 'A') < 26;
        out[i] = in[i] | static_cast<unsigned char>(upper << 5);
    }
}

// The first copies of the whole statement (n bytes at `from`), into the
// block that prepare allocates: the verbatim copy, then the search copy
// and its padding. Blocks may be read past the verbatim copy's end and
// written into the padding, which is cleared afterwards. Returns whether the
// statement holds a line break.
inline bool copyWhole(const char *from, std::size_t n, char *verbatim, char *search) {
#if defined(__SSE2__)
    std::memcpy(verbatim, from, n);
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1),
                  bit5 = _mm_set1_epi8(0x20), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    __m128i breaks = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(verbatim + i));
        if (n - i < 16) {
            // Past the end lie bytes of no meaning: make them zeros.
            const __m128i index =
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            v = _mm_and_si128(v, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n - i)), index));
        }
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        breaks = _mm_or_si128(breaks, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(search + i),
                         _mm_or_si128(v, _mm_and_si128(upper, bit5)));
    }
    return _mm_movemask_epi8(breaks) != 0;
#else
    copyFolded(from, n, verbatim, search);
    return std::memchr(from, '\r', n) || std::memchr(from, '\n', n);
#endif
}

}  // namespace orvalt::detail
