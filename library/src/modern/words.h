// The words the modern layout tells apart, looked up without regard to case.
// One list: the enum and the lookup table come from it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orvalt::detail::modern {

#define ORVALT_LAYOUT_WORDS(X)                                                                     \
    X(All, "all")                                                                                  \
    X(And, "and")                                                                                  \
    X(Apply, "apply")                                                                              \
    X(As, "as") X(Atomic, "atomic") X(Begin, "begin") X(Between, "between") X(By, "by")            \
        X(Case, "case") X(Conflict, "conflict") X(Copy, "copy") X(Create, "create") X(             \
            Cross, "cross") X(Cursor, "cursor") X(Declare, "declare") X(Default, "default")        \
            X(Delete, "delete") X(Delimiter, "delimiter") X(Distinct, "distinct") X(Do, "do") X(   \
                Else, "else") X(End, "end") X(Event, "event") X(Except, "except")                  \
                X(Explain, "explain") X(Fetch, "fetch") X(For, "for") X(From, "from") X(           \
                    Full, "full") X(Function, "function") X(Go, "go") X(Group, "group")            \
                    X(Groups, "groups") X(Having, "having") X(If, "if") X(Inner, "inner") X(       \
                        Insert, "insert")                                                          \
                        X(Intersect, "intersect") X(Into, "into") X(Join, "join") X(Left, "left")  \
                            X(Limit, "limit") X(Loop, "loop") X(Matched, "matched") X(             \
                                Materialized,                                                      \
                                "materialized") X(Merge, "merge") X(Minus, "minus")                \
                                X(Natural, "natural") X(                                           \
                                    Not,                                                           \
                                    "not") X(Offset,                                               \
                                             "offset") X(On, "on") X(Or, "or") X(Order, "order")   \
                                    X(Outer, "outer") X(Over, "over") X(Percent, "percent") X(     \
                                        Prepare, "prepare") X(Procedure, "procedure")              \
                                        X(Qualify, "qualify") X(                                   \
                                            Range,                                                 \
                                            "range") X(Recursive,                                  \
                                                       "recursive") X(Repeat, "repeat")            \
                                            X(Returning, "returning") X(Right, "right") X(         \
                                                Rows,                                              \
                                                "rows") X(Select, "select")                        \
                                                X(Set, "set") X(StraightJoin, "straight_join") X(  \
                                                    Table,                                         \
                                                    "table") X(Then,                               \
                                                               "then") X(Ties, "ties")             \
                                                    X(Top, "top") X(Tran, "tran") X(               \
                                                        Transaction, "transaction")                \
                                                        X(Trigger, "trigger") X(                   \
                                                            Union, "union") X(Update, "update")    \
                                                            X(Using, "using") X(Values, "values")  \
                                                                X(View, "view")                    \
                                                                    X(When, "when")                \
                                                                        X(Where, "where") X(       \
                                                                            While, "while")        \
                                                                            X(Window, "window")    \
                                                                                X(With, "with") X( \
                                                                                    Work, "work")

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
inline constexpr std::size_t kLongest = [] {
    std::size_t n = 0;
    for (std::string_view t : kTexts) n = t.size() > n ? t.size() : n;
    return n;
}();

inline constexpr unsigned char lower(char ch) {
    return static_cast<unsigned char>(ch >= 'A' && ch <= 'Z' ? ch | 0x20 : ch);
}
// Over the lower-case bytes; the table holds each word at its hash or after it.
inline constexpr std::uint32_t hashOf(const char *s, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ lower(s[i])) * 16777619u;
    return h;
}
inline constexpr std::size_t kSlots = 512;
static_assert(std::size(kTexts) < kSlots / 2);
inline constexpr auto kTable = [] {
    std::array<std::uint8_t, kSlots> t{};
    for (std::size_t w = 0; w < std::size(kTexts); ++w) {
        std::size_t slot = hashOf(kTexts[w].data(), kTexts[w].size()) % kSlots;
        while (t[slot] != 0) slot = (slot + 1) % kSlots;
        t[slot] = static_cast<std::uint8_t>(w + 1);
    }
    return t;
}();

}  // namespace words_detail

// The word that the n bytes at s spell in any letter case, or Word::kNone.
inline Word wordOf(const char *s, std::size_t n) {
    using namespace words_detail;
    if (n < 2 || n > kLongest) return Word::kNone;
    for (std::size_t slot = hashOf(s, n) % kSlots; kTable[slot] != 0; slot = (slot + 1) % kSlots) {
        const std::string_view text = kTexts[kTable[slot] - 1];
        if (text.size() != n) continue;
        std::size_t i = 0;
        while (i < n && lower(s[i]) == static_cast<unsigned char>(text[i])) ++i;
        if (i == n) return static_cast<Word>(kTable[slot]);
    }
    return Word::kNone;
}

}  // namespace orvalt::detail::modern
