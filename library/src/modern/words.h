// The words the modern layout tells apart, looked up without regard to case.
// One list: the enum and the lookup table come from it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orvalt::detail::modern {

// Turns a run of bytes into a key word number by one hash lookup, with no allocation and no work
// at start-up. The list expands twice, into the enum and into the array of spellings, and the
// compiler builds the hash table from that array. A lookup packs the word's first eight bytes into
// an integer, folds their case, hashes that with the length and probes the table, comparing
// further bytes only for longer words. Both sides must pack, fold and hash alike, or a listed word
// would not be found. Spellings are kept in lower case, since bytes after the eighth are compared
// with them unfolded.
#define ORVALT_LAYOUT_WORDS(X)                                                                     \
    X(All, "all")                                                                                  \
    X(And, "and")                                                                                  \
    X(Apply, "apply")                                                                              \
    X(As, "as")                                                                                    \
    X(Atomic, "atomic")                                                                            \
    X(Begin, "begin")                                                                              \
    X(Between, "between") X(By, "by") X(Case, "case") X(Conflict, "conflict") X(Copy, "copy") X(   \
        Create, "create") X(Cross, "cross") X(Cursor, "cursor") X(Declare, "declare")              \
        X(Default, "default") X(Delete, "delete") X(Delimiter, "delimiter") X(                     \
            Distinct, "distinct") X(Do, "do") X(Else, "else") X(End, "end") X(Event, "event")      \
            X(Except, "except") X(Explain, "explain") X(Fetch, "fetch") X(For, "for") X(           \
                From, "from") X(Full, "full") X(Function, "function") X(Go, "go")                  \
                X(Group, "group") X(Groups, "groups") X(Having, "having") X(If, "if") X(           \
                    Inner, "inner") X(Insert, "insert")                                            \
                    X(Intersect, "intersect") X(Into, "into") X(Join, "join") X(Left, "left") X(   \
                        Limit, "limit") X(Loop, "loop")                                            \
                        X(Matched, "matched") X(Materialized, "materialized") X(Merge, "merge") X( \
                            Minus, "minus") X(Natural, "natural")                                  \
                            X(Not, "not") X(Offset, "offset") X(On, "on") X(Or, "or") X(           \
                                Order, "order")                                                    \
                                X(Outer, "outer") X(Over, "over") X(Percent, "percent")            \
                                    X(Prepare, "prepare") X(Procedure, "procedure") X(             \
                                        Qualify, "qualify") X(Range, "range")                      \
                                        X(Recursive, "recursive") X(Repeat, "repeat") X(           \
                                            Returning, "returning")                                \
                                            X(Right, "right") X(Rows, "rows") X(Select, "select")  \
                                                X(Set, "set") X(StraightJoin, "straight_join") X(  \
                                                    Table,                                         \
                                                    "table") X(Then, "then") X(Ties, "ties")       \
                                                    X(Top, "top") X(Tran, "tran") X(               \
                                                        Transaction, "transaction")                \
                                                        X(Trigger, "trigger") X(Union, "union") X( \
                                                            Update, "update") X(Using, "using")    \
                                                            X(Values, "values") X(View, "view")    \
                                                                X(When, "when") X(Where, "where")  \
                                                                    X(While, "while")              \
                                                                        X(Window, "window")        \
                                                                            X(With, "with")        \
                                                                                X(Work, "work")

// Zero means no key word, so the word at index w of kTexts has the value w + 1; both follow the
// order of the list.
enum class Word : std::uint8_t {
    kNone,
#define ORVALT_WORD_ENUM(name, text) k##name,
    ORVALT_LAYOUT_WORDS(ORVALT_WORD_ENUM)
#undef ORVALT_WORD_ENUM
};

namespace words_detail {

inline constexpr std::string_view kTexts[] = {
#define ORVALT_WORD_TEXT(name, text) text,
    ORVALT_LAYOUT_WORDS(ORVALT_WORD_TEXT)
#undef ORVALT_WORD_TEXT
};
// Now 13, from "straight_join"; it follows the list, and wordOf turns away longer words before
// hashing.
inline constexpr std::size_t kLongest = [] {
    std::size_t n = 0;
    for (std::string_view t : kTexts) n = t.size() > n ? t.size() : n;
    return n;
}();

// A word's first eight bytes, A to Z folded to lower case, the rest zero:
// most key words are one compare.
inline constexpr std::uint64_t kOnes = 0x0101010101010101u;
// Folds eight bytes at once. With the top bit of each byte masked off, the sums stay below 0x100,
// so no carry reaches the next byte. The first sum sets a byte's top bit from 'A' up, the second
// from past 'Z', and ~x leaves out 8-bit bytes. For 'G' (0x47) the sums are 0x86 and 0x6C, so 0x80
// >> 2 adds 0x20 and gives 'g'; '_' (0x5F) passes both marks and stays.
inline constexpr std::uint64_t folded(std::uint64_t x) {
    const std::uint64_t low = x & (0x7F * kOnes);
    const std::uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = atLeastA & ~pastZ & ~x & (0x80 * kOnes);
    return x | (upper >> 2);
}
// The first character lands in the lowest byte whatever the machine's byte order, and it can run
// at compile time, which the table needs.
inline constexpr std::uint64_t headOf(const char *s, std::size_t n) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < n && i < 8; ++i)
        x |= std::uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
    return folded(x);
}
// The shift by 55 keeps the top 9 bits, 0 to 511, so it must change together with kSlots.
inline constexpr std::uint32_t slotOf(std::uint64_t head, std::size_t n) {
    return static_cast<std::uint32_t>(((head ^ n) * 0x9E3779B97F4A7C15u) >> 55);
}
inline constexpr std::size_t kSlots = 512;
// Under half full, the table always has an empty slot, which is what ends both probe loops. It
// also keeps the count below 256, so a word's number fits its byte.
static_assert(std::size(kTexts) < kSlots / 2);

struct Entry {
    std::uint64_t head = 0;
    std::uint8_t length = 0;
    std::uint8_t word = 0;  // its Word; 0 for an empty slot
};
inline constexpr auto kTable = [] {
    std::array<Entry, kSlots> t{};
    for (std::size_t w = 0; w < std::size(kTexts); ++w) {
        const std::string_view text = kTexts[w];
        const std::uint64_t head = headOf(text.data(), text.size());
        std::size_t slot = slotOf(head, text.size());
        while (t[slot].word != 0) slot = (slot + 1) % kSlots;
        t[slot] = {head, static_cast<std::uint8_t>(text.size()), static_cast<std::uint8_t>(w + 1)};
    }
    return t;
}();

// Expects equal lengths and equal heads. Only A to Z are folded: a plain | 0x20 would turn the '_'
// at index 8 of "straight_join" into 0x7F and lose the match.
inline bool restEquals(const char *s, std::string_view text) {
    for (std::size_t i = 8; i < text.size(); ++i)
        if ((s[i] >= 'A' && s[i] <= 'Z' ? s[i] | 0x20 : s[i]) != text[i]) return false;
    return true;
}

}  // namespace words_detail

// The word that the n bytes at s spell in any letter case, or Word::kNone.
// `readable` bytes may be read from s (at least n).
inline Word wordOf(const char *s, std::size_t n, std::size_t readable) {
    using namespace words_detail;
    // The shortest listed words have two letters.
    if (n < 2 || n > kLongest) return Word::kNone;
    std::uint64_t head;
    // Loads eight bytes in one go, even past the word's end, which is why the caller says how many
    // are readable; near the end of the text the bytes are taken one by one.
    if (readable >= 8) {
        std::uint64_t x;
        std::memcpy(&x, s, 8);
        if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
        // Clears what follows the word: for "as" the mask is 0xFFFF. At n == 8 the shift would be
        // by 64, which is undefined, and nothing needs clearing.
        if (n < 8) x &= (std::uint64_t(1) << (8 * n)) - 1;
        head = folded(x);
    } else {
        head = headOf(s, n);
    }
    for (std::size_t slot = slotOf(head, n); kTable[slot].word != 0; slot = (slot + 1) % kSlots) {
        const Entry &e = kTable[slot];
        // The length keeps "distinctly" from matching "distinct", whose first eight bytes are the
        // same.
        if (e.head == head && e.length == n && (n <= 8 || restEquals(s, kTexts[e.word - 1])))
            return static_cast<Word>(e.word);
    }
    return Word::kNone;
}

}  // namespace orvalt::detail::modern
