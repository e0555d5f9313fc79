// The bytes of the modern layout's tokens: the table of byte classes and
// where a word, a number or a quote that starts at a place ends. Shared by
// the tokenizer and by the digest's fingerprint, which reads the same
// tokens without storing them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalt::detail::modern {

using Pos = std::uint32_t;

enum Class : std::uint8_t {
    kBlank,   // space, tab, form feed, vertical tab
    kBreak,   // CR, LF
    kLetter,  // letters, "_", 8-bit bytes
    kDigit,
    kQuote,
    kDoubleQuote,
    kBacktick,
    kBracket,
    kCloseBracket,
    kDollar,
    kOp,  // operator bytes
    kOpen,
    kClose,
    kComma,
    kSemicolon,
    kBrace,
    kColon,
    kDot,
    kElse,
};

// The bytes of each class but letters and digits, which go by ranges.
struct ClassBytes {
    std::string_view bytes;
    Class type;
};
inline constexpr ClassBytes kClassBytes[] = {
    {"_", kLetter},       {" \t\f\v", kBlank},       {"\r\n", kBreak}, {"'", kQuote},
    {"\"", kDoubleQuote}, {"`", kBacktick},          {"[", kBracket},  {"]", kCloseBracket},
    {"$", kDollar},       {"+-*/<>=~!@#%^&|?", kOp}, {"(", kOpen},     {")", kClose},
    {",", kComma},        {";", kSemicolon},         {"{", kBrace},    {":", kColon},
    {".", kDot},
};

inline constexpr auto kClasses = [] {
    std::array<Class, 256> c{};
    c.fill(kElse);
    for (std::size_t b = 0x80; b < 256; ++b) c[b] = kLetter;
    for (std::size_t b = 'a'; b <= 'z'; ++b) c[b] = c[b - 32] = kLetter;
    for (std::size_t b = '0'; b <= '9'; ++b) c[b] = kDigit;
    for (const ClassBytes &row : kClassBytes)
        for (const char ch : row.bytes) c[static_cast<unsigned char>(ch)] = row.type;
    return c;
}();

inline Class classOf(char ch) {
    return kClasses[static_cast<unsigned char>(ch)];
}
inline bool isBlankOrBreak(char ch) {
    return classOf(ch) <= kBreak;
}
// Letters, digits, "_", "$" and 8-bit bytes continue a word.
inline constexpr auto kContinuesWord = [] {
    std::array<bool, 256> w{};
    for (std::size_t b = 0; b < 256; ++b)
        w[b] = kClasses[b] == kLetter || kClasses[b] == kDigit || b == '$';
    return w;
}();
inline bool continuesWord(char ch) {
    return kContinuesWord[static_cast<unsigned char>(ch)];
}

// The end of the word that continues at i in s[0, n).
[[gnu::always_inline]] inline Pos wordEnd(const char *s, Pos i, Pos n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time: a loop that stops at the word's end byte
    // by byte guesses that end wrong once a word.
    const __m128i a = _mm_set1_epi8('a' - 1), z = _mm_set1_epi8('z' + 1),
                  d0 = _mm_set1_epi8('0' - 1), d9 = _mm_set1_epi8('9' + 1),
                  under = _mm_set1_epi8('_'), dollar = _mm_set1_epi8('$'),
                  bit5 = _mm_set1_epi8(0x20);
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i lower = _mm_or_si128(v, bit5);
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, a), _mm_cmplt_epi8(lower, z));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, d0), _mm_cmplt_epi8(v, d9));
        const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(v, under), _mm_cmpeq_epi8(v, dollar));
        // 8-bit bytes are negative, so their sign bits join the mask.
        const unsigned word = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(other, v))));
        if (word != 0xFFFF) return i + static_cast<Pos>(__builtin_ctz(~word));
        i += 16;
    }
#endif
    while (i < n && continuesWord(s[i])) ++i;
    return i;
}

// The end of the number at i (a digit, or a "." before one).
inline Pos numberEnd(const char *s, Pos i, Pos n) {
    while (i < n && classOf(s[i]) == kDigit) ++i;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && classOf(s[i]) == kDigit) ++i;
    }
    if (i + 1 < n && (s[i] | 0x20) == 'e') {
        Pos k = i + 1;
        if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < n && classOf(s[k]) == kDigit) i = k;
    }
    // Letters right after a number stay with it (0x1F, 1_000, 10e): no
    // scanner reads a break there that the layout could widen. A "$"
    // right after the digits may open a dollar quote, as PostgreSQL
    // reads it.
    return i < n && s[i] != '$' ? wordEnd(s, i, n) : i;
}

// The end of the quote opened at i and closed by `quote`; a doubled quote
// stands for itself. Unclosed, it runs to the end.
inline Pos quotedEnd(const char *s, Pos i, Pos n, char quote, bool escapes, bool doubling = true) {
    Pos k = i + 1;
    while (k < n) {
        const char ch = s[k];
        if (escapes && ch == '\\') {
            k += 2;
            continue;
        }
        if (ch == quote) {
            if (doubling && k + 1 < n && s[k + 1] == quote) {
                k += 2;
                continue;
            }
            return k + 1;
        }
        // Most bytes are neither: skip to the next that may be.
        const void *hit = std::memchr(s + k + 1, quote, n - k - 1);
        const Pos stop = hit ? static_cast<Pos>(static_cast<const char *>(hit) - s) : n;
        if (escapes) {
            const void *slash = std::memchr(s + k, '\\', stop - k);
            k = slash ? static_cast<Pos>(static_cast<const char *>(slash) - s) : stop;
        } else {
            k = stop;
        }
    }
    return n;
}

// The end of the block comment opened at i; with `nesting`, a "/*" inside
// it opens a further level. Unclosed, it runs to the end.
inline Pos blockCommentEnd(const char *s, Pos i, Pos n, bool nesting) {
    int depth = 1;
    Pos k = i + 2;
    while (k < n) {
        if (s[k] == '*' && k + 1 < n && s[k + 1] == '/') {
            k += 2;
            if (--depth == 0) return k;
        } else if (nesting && s[k] == '/' && k + 1 < n && s[k + 1] == '*') {
            k += 2;
            ++depth;
        } else {
            ++k;
        }
    }
    return n;
}

// Up to and with the first `close` from i, or to the end.
inline Pos throughEnd(const char *s, Pos i, Pos n, std::string_view close) {
    const std::string_view rest(s + i, n - i);
    const std::size_t at = rest.find(close);
    return at == std::string_view::npos ? n : i + static_cast<Pos>(at + close.size());
}

}  // namespace orvalt::detail::modern
