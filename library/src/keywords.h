// The key words as the engine uses them, made from keyword_list.h: their
// kinds, their table, and the lookup that finds them in the search copy. A
// word's first four bytes go through a collision-free hash (mayBeKeyword),
// so that most words need no closer look; the candidates by first byte
// then confirm a match (keywords.cpp).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "keyword_list.h"

namespace orvalt::detail {

#define ORVALT_KIND(name, text, comma, start) k##name,
enum class Kind : std::uint8_t { ORVALT_KEYWORDS(ORVALT_KIND) };
#undef ORVALT_KIND
#define ORVALT_COUNT(name, text, comma, start) +1
inline constexpr int kKindCount = 0 ORVALT_KEYWORDS(ORVALT_COUNT);
#undef ORVALT_COUNT

struct Keyword {
    std::string_view text;
    bool breaksAtComma;
    bool mayStart;
};
inline constexpr Keyword kKeywords[kKindCount] = {
#define ORVALT_ENTRY(name, text, comma, start) {text, comma, start},
    ORVALT_KEYWORDS(ORVALT_ENTRY)
#undef ORVALT_ENTRY
};

inline constexpr const Keyword &keyword(Kind kind) {
    return kKeywords[static_cast<int>(kind)];
}
inline int keywordLength(Kind kind) {
    return static_cast<int>(keyword(kind).text.size());
}

// The lookup by first byte keeps two candidates per byte.
inline constexpr int kMaxKindsPerFirstByte = 2;
constexpr int mostKindsOnOneFirstByte() {
    int most = 0;
    for (const Keyword &a : kKeywords) {
        int n = 0;
        for (const Keyword &b : kKeywords) n += a.text[0] == b.text[0];
        most = n > most ? n : most;
    }
    return most;
}
static_assert(mostKindsOnOneFirstByte() <= kMaxKindsPerFirstByte,
              "a first byte starts more key words than the lookup keeps");

// For each byte, the kinds whose text starts with it; -1 fills the rest.
inline constexpr auto kKindsByFirstByte = [] {
    std::array<std::array<signed char, kMaxKindsPerFirstByte>, 256> t{};
    for (auto &kinds : t) kinds = {-1, -1};
    for (int kind = 0; kind < kKindCount; ++kind) {
        auto &kinds = t[static_cast<unsigned char>(kKeywords[kind].text[0])];
        kinds[kinds[0] < 0 ? 0 : 1] = static_cast<signed char>(kind);
    }
    return t;
}();

// Every key word's text holds at least four bytes; their first four bytes
// tell them apart from most other words without a call.
constexpr std::uint32_t prefixOf(std::string_view text) {
    return std::uint32_t(static_cast<unsigned char>(text[0])) |
           std::uint32_t(static_cast<unsigned char>(text[1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(text[2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(text[3])) << 24;
}
constexpr bool allTextsHoldFourBytes() {
    for (const Keyword &k : kKeywords)
        if (k.text.size() < 4) return false;
    return true;
}
static_assert(allTextsHoldFourBytes());

// The prefixes hash without collision into a table of 256, so that one load
// and one compare tell whether a word may be a key word. Empty slots hold
// the first prefix, which hashes elsewhere, so no word matches them.
inline constexpr int kPrefixHashShift = 24;
constexpr std::uint32_t prefixSlot(std::uint32_t word, std::uint32_t multiplier) {
    return (word * multiplier) >> kPrefixHashShift;
}
constexpr std::uint32_t findPrefixMultiplier() {
    for (std::uint32_t m = 0x9E3779B1u;; m += 2) {
        bool used[256] = {};
        bool clash = false;
        for (const Keyword &k : kKeywords) {
            const std::uint32_t slot = prefixSlot(prefixOf(k.text), m);
            clash = clash || used[slot];
            used[slot] = true;
        }
        if (!clash) return m;
    }
}
inline constexpr std::uint32_t kPrefixMultiplier = findPrefixMultiplier();
inline constexpr auto kPrefixTable = [] {
    std::array<std::uint32_t, 256> t{};
    t.fill(prefixOf(kKeywords[0].text));
    for (const Keyword &k : kKeywords)
        t[prefixSlot(prefixOf(k.text), kPrefixMultiplier)] = prefixOf(k.text);
    return t;
}();

// The four bytes at s, first byte lowest.
inline std::uint32_t wordAt(const char *s) {
    std::uint32_t word;
    std::memcpy(&word, s, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

// Whether a key word may start where `word` (wordAt) was read.
inline bool mayBeKeyword(std::uint32_t word) {
    return kPrefixTable[prefixSlot(word, kPrefixMultiplier)] == word;
}

}  // namespace orvalt::detail
