// The map from positions of the statement to positions of the formatted
// text (Result::locate): exact cases, and a property over generated
// statements: the character at the mapped place is the character at the
// position, in bytes and in UTF-8 characters, through inserted breaks,
// removed line breaks and cuts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"
#include "support.h"

namespace orvalt::test {
namespace {

Result formatKeeping(std::string_view statement, std::int64_t capacity = kMaxCapacity) {
    Options options;
    options.layout = Layout::kClassic;
    options.capacity = capacity;
    options.keepPositions = true;
    return format(statement, options);
}

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

TEST(Positions, ExactPlaces) {
    struct Case {
        const char *statement;
        std::int64_t position;
        Unit unit;
        std::int64_t line, column;
    };
    const Case cases[] = {
        {"select a,b from t", 0, Unit::kByte, 1, 1},
        {"select a,b from t", 9, Unit::kByte, 2, 8},   // b, after an inserted break
        {"select a,b from t", 11, Unit::kByte, 3, 1},  // from
        {"select a,b from t", 17, Unit::kChar, 3, 6},  // t, 1-based
        {"select 'é' || b from t", 15, Unit::kChar, 1, 15},
        {"select 'é' || b from t", 15, Unit::kByte, 1, 16},  // é is two bytes
        {"select 'é',b from t", 12, Unit::kChar, 2, 8},
        {"select a \r\nfrom t", 11, Unit::kByte, 2, 1},  // after a removed CR LF
        {"select a \r\nfrom t", 9, Unit::kByte, 2, 1},   // in it: the character after
        {"with x as (select 1) select * from x", 21, Unit::kByte, 1, 22},  // refused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(visible(c.statement) + " at " + std::to_string(c.position));
        const Result r = formatKeeping(c.statement);
        const std::optional<Location> at = r.locate(c.position, c.unit);
        ASSERT_TRUE(at.has_value());
        EXPECT_EQ(at->line, c.line);
        EXPECT_EQ(at->column, c.column);
        EXPECT_FALSE(at->cutOff);
    }
}

TEST(Positions, EndAndOutsideOfTheStatement) {
    const std::string s = "select 'é' from t";  // 18 bytes, 17 characters
    const Result r = formatKeeping(s);
    // Just past the last character (PostgreSQL's "at end of input"): the
    // end of the text.
    for (auto [position, unit] : {std::pair{std::int64_t{18}, Unit::kByte}, {18, Unit::kChar}}) {
        const std::optional<Location> at = r.locate(position, unit);
        ASSERT_TRUE(at.has_value()) << position;
        EXPECT_EQ(at->offset, static_cast<std::int64_t>(r.text.size()));
        EXPECT_FALSE(at->cutOff);
    }
    for (auto [position, unit] : {std::pair{std::int64_t{19}, Unit::kByte},
                                  {-1, Unit::kByte},
                                  {0, Unit::kChar},
                                  {19, Unit::kChar}}) {
        EXPECT_FALSE(r.locate(position, unit).has_value()) << position;
    }
    EXPECT_FALSE(format(s, Options{.layout = Layout::kClassic}).locate(0, Unit::kByte).has_value());
}

// Random statements from pieces that exercise every rule of the layout and
// of preparation: key words, lists, conditions, sub-selects, literals with
// separators inside, multibyte characters, tabs, line breaks of every kind.
std::string generate(std::mt19937 &random) {
    static const std::vector<std::string_view> kStarts = {"select ",
                                                          "select ",
                                                          "select ",
                                                          "(select ",
                                                          "  select ",
                                                          "insert into t (a,b) values (",
                                                          "update t set ",
                                                          "delete from t where ",
                                                          "with w as (select 1) select "};
    static const std::vector<std::string_view> kPieces = {
        "a",        "b1",         "t.x",         "é",          "日本",       "naïve",
        "1",        "=",          "<>",          ",",          ", ",         " ",
        "  ",       "\t",         "select ",     "from ",      "where ",     " and ",
        " or ",     "group by ",  "order by ",   "having ",    "union ",     "set ",
        "values",   "(",          ")",           "(select ",   "'x, and y'", "'it''s'",
        "\"q,id\"", "'ü, ö'",     "'open",       "\r\n",       " \r\n ",     "\n",
        "\r",       " \t\r\n\t ", "-- c, and\n", "/* a, b */", "$$x, y$$",   "E'a\\', b'"};
    std::string s(kStarts[random() % kStarts.size()]);
    const std::size_t n = 1 + random() % 40;
    for (std::size_t i = 0; i < n; ++i) s += kPieces[random() % kPieces.size()];
    if (random() % 4 == 0) s += "  ";  // trailing spaces are trimmed
    return s;
}

// Positions whose character formatting may drop: whitespace runs with a
// line break in them, and trailing whitespace.
std::vector<bool> collapsible(std::string_view s) {
    std::vector<bool> out(s.size(), false);
    for (std::size_t i = 0; i < s.size();) {
        if (!isSpace(s[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        bool breaks = false;
        while (end < s.size() && isSpace(s[end])) breaks |= s[end] == '\r' || s[end] == '\n', ++end;
        if (breaks || end == s.size())
            for (std::size_t k = i; k < end; ++k) out[k] = true;
        i = end;
    }
    return out;
}

// Checks one statement at every byte and every character; returns the
// number of positions whose character was compared.
int checkEveryPosition(std::string_view s, std::int64_t capacity) {
    const Result r = formatKeeping(s, capacity);
    const std::string_view text = r.text;
    const std::vector<bool> skip = collapsible(s);
    int compared = 0;
    std::int64_t last = 0;
    bool cut = false;
    std::int64_t characters = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE("byte " + std::to_string(i) + " of " + visible(s) + " -> " + visible(text));
        const std::optional<Location> at = r.locate(static_cast<std::int64_t>(i), Unit::kByte);
        if (!at) {
            ADD_FAILURE() << "no place";
            return compared;
        }
        EXPECT_GE(at->offset, last) << "places go backwards";
        last = at->offset;
        EXPECT_LE(at->offset, static_cast<std::int64_t>(text.size()));
        // Line and column agree with the offset, in both units.
        const auto offset = static_cast<std::size_t>(at->offset);
        const auto lf = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
        const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
        std::int64_t lines = 1;
        for (std::size_t k = 0; k < offset; ++k) lines += text[k] == '\n';
        EXPECT_EQ(at->line, lines);
        EXPECT_EQ(at->column, static_cast<std::int64_t>(offset - start) + 1);
        if (!continuation(s[i])) {
            ++characters;
            const std::optional<Location> c = r.locate(characters, Unit::kChar);
            if (!c) {
                ADD_FAILURE() << "no place for character " << characters;
                return compared;
            }
            EXPECT_EQ(c->offset, at->offset);
            EXPECT_EQ(c->line, at->line);
            std::int64_t column = 1;
            for (std::size_t k = start; k < offset; ++k) column += !continuation(text[k]);
            EXPECT_EQ(c->column, column);
            EXPECT_EQ(c->cutOff, at->cutOff);
        }
        if (skip[i]) continue;
        if (at->cutOff) {
            EXPECT_EQ(r.code, Code::kTruncated);
            EXPECT_EQ(at->offset, static_cast<std::int64_t>(text.size()));
            cut = true;
        } else {
            EXPECT_FALSE(cut) << "a place after one that was cut off";
            if (offset >= text.size()) {
                ADD_FAILURE() << "a place past the text";
                return compared;
            }
            EXPECT_EQ(text[offset], s[i]);
            ++compared;
        }
    }
    for (auto [end, unit] : {std::pair{static_cast<std::int64_t>(s.size()), Unit::kByte},
                             {characters + 1, Unit::kChar}}) {
        const std::optional<Location> at = r.locate(end, unit);
        if (!at) {
            ADD_FAILURE() << "no place for the end";
            continue;
        }
        EXPECT_EQ(at->offset, static_cast<std::int64_t>(text.size()));
        EXPECT_FALSE(r.locate(end + 1, unit).has_value());
    }
    return compared;
}

TEST(Positions, EveryPositionOfGeneratedStatements) {
    std::mt19937 random(20261223);
    int compared = 0, cut = 0;
    for (int n = 0; n < 1500; ++n) {
        const std::string s = generate(random);
        compared += checkEveryPosition(s, kMaxCapacity);
        // A capacity a little above the statement's length cuts most of them.
        const auto capacity = static_cast<std::int64_t>(s.size() + random() % 24);
        if (formatKeeping(s, capacity).code == Code::kTruncated) ++cut;
        compared += checkEveryPosition(s, capacity);
        if (testing::Test::HasFailure()) break;
    }
    EXPECT_GT(compared, 100000);  // the skips left most positions to compare
    EXPECT_GT(cut, 300);          // and the cuts were exercised
}

}  // namespace
}  // namespace orvalt::test
