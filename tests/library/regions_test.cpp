// Protected regions and line breaks: formatting never changes what a
// statement means. Comments, every quoting form and the bytes inside them
// come out exactly as they went in; a line break between two words keeps
// them apart; a "--" comment still ends where its line did.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"
#include "support.h"

namespace orvalt::test {
namespace {

constexpr std::nullopt_t kUnchanged = std::nullopt;

struct RegionCase {
    const char *name;
    Dialect dialect;
    std::string input;
    int code;
    std::optional<std::string> text;  // kUnchanged for a refusal
};

const std::vector<RegionCase> &regionCases() {
    // clang-format off
    static const std::vector<RegionCase> table = {
    {"line_comment_hides_clause", Dialect::kStandard, "select a, b from t -- where x = 1 and y = 2", kFormatted, lines({"select a,", "        b ", "from t -- where x = 1 and y = 2"})},
    {"quote_in_block_comment", Dialect::kStandard, "select a /* it's */ from t where s = 'x from y' and b = 1", kFormatted, lines({"select a /* it's */ ", "from t ", "where s = 'x from y' ", "      and b = 1"})},
    {"quote_in_line_comment", Dialect::kStandard, "select a -- it's\r\nfrom t where s = 'x, y' and b = 1", kFormatted, lines({"select a -- it's", "from t ", "where s = 'x, y' ", "      and b = 1"})},
    {"comment_opener_in_literal", Dialect::kStandard, "select '--', '/*', b from t", kFormatted, lines({"select '--',", "        '/*',", "        b ", "from t"})},
    {"nested_block_comment", Dialect::kStandard, "select a /* x /* y */ from z */ from t where b = 1", kFormatted, lines({"select a /* x /* y */ from z */ ", "from t ", "where b = 1"})},
    {"unclosed_block_comment", Dialect::kStandard, "select a from t /* where x = 1, y", kFormatted, lines({"select a ", "from t /* where x = 1, y"})},
    {"comment_ends_line", Dialect::kStandard, "select a -- first column\r\nfrom t", kFormatted, lines({"select a -- first column", "from t"})},
    {"comment_then_blank_lines", Dialect::kStandard, "select a, -- one\n\n   b from t -- two\n  where x = 1 -- three\n and y = 2", kFormatted, lines({"select a,", "        -- one", "b ", "from t -- two", "where x = 1 -- three", "      and y = 2"})},
    {"comment_ends_with_lone_cr", Dialect::kStandard, "select a -- c\rfrom t", kFormatted, lines({"select a -- c", "from t"})},
    {"dollar_quote", Dialect::kStandard, "select a from t where s = $$ a, b from where $$ and x = 1", kFormatted, lines({"select a ", "from t ", "where s = $$ a, b from where $$ ", "      and x = 1"})},
    {"tagged_dollar_quote", Dialect::kStandard, "select $fn$ a, $$ from $fn$, b from t", kFormatted, lines({"select $fn$ a, $$ from $fn$,", "        b ", "from t"})},
    {"unclosed_dollar_quote", Dialect::kStandard, "select $q$ a, b from t where x = 1", kFormatted, lines({"select $q$ a, b from t where x = 1"})},
    {"parameter_and_name_with_dollar", Dialect::kStandard, "select a, b$ from t where x = $1 and v$session = $2", kFormatted, lines({"select a,", "        b$ ", "from t ", "where x = $1 ", "      and v$session = $2"})},
    {"escape_string", Dialect::kStandard, "select a from t where s = E'it\\'s from here' and b = 1", kFormatted, lines({"select a ", "from t ", "where s = E'it\\'s from here' ", "      and b = 1"})},
    {"escape_string_backslash_pair", Dialect::kStandard, "select e'a\\\\', b from t", kFormatted, lines({"select e'a\\\\',", "        b ", "from t"})},
    {"e_inside_a_word_is_no_prefix", Dialect::kStandard, "select some'x, y', b from t", kFormatted, lines({"select some'x, y',", "        b ", "from t"})},
    {"standard_backslash_is_plain", Dialect::kStandard, "select 'a\\', b from t", kFormatted, lines({"select 'a\\',", "        b ", "from t"})},
    {"mysql_backslash_escape", Dialect::kMySql, "select a from t where s = 'it\\'s, from' and b = 1", kFormatted, lines({"select a ", "from t ", "where s = 'it\\'s, from' ", "      and b = 1"})},
    {"mysql_hash_comment", Dialect::kMySql, "select a, b from t # where x = 1\nwhere y = 2", kFormatted, lines({"select a,", "        b ", "from t # where x = 1", "where y = 2"})},
    {"mysql_backtick_name", Dialect::kMySql, "select `a, b`, c from `from t`", kFormatted, lines({"select `a, b`,", "        c ", "from `from t`"})},
    {"mysql_comments_do_not_nest", Dialect::kMySql, "select a /* x /* y */, b from t", kFormatted, lines({"select a /* x /* y */,", "        b ", "from t"})},
    {"tsql_bracket_name", Dialect::kTSql, "select [a, b], c from [from t] where [x and y] = 1 and z = 2", kFormatted, lines({"select [a, b],", "        c ", "from [from t] ", "where [x and y] = 1 ", "      and z = 2"})},
    {"tsql_hash_is_plain", Dialect::kTSql, "select #t, b from #t", kFormatted, lines({"select #t,", "        b ", "from #t"})},
    {"crlf_between_words", Dialect::kStandard, "select a, b\r\nfrom t\r\nwhere x = 1", kFormatted, lines({"select a,", "        b ", "from t ", "where x = 1"})},
    {"lf_between_words", Dialect::kStandard, "select a, b\nfrom t\nwhere x = 1", kFormatted, lines({"select a,", "        b ", "from t ", "where x = 1"})},
    {"cr_between_words", Dialect::kStandard, "select a, b\rfrom t\rwhere x = 1", kFormatted, lines({"select a,", "        b ", "from t ", "where x = 1"})},
    {"blanks_around_line_breaks", Dialect::kStandard, "select a,  \t\r\n \t b\n\n\nfrom t", kFormatted, lines({"select a,", "        b ", "from t"})},
    {"crlf_inside_literal", Dialect::kStandard, "select a from t where s = 'line one\r\nline two' and b = 1", kFormatted, lines({"select a ", "from t ", "where s = 'line one", "line two' ", "      and b = 1"})},
    {"lf_inside_dollar_quote", Dialect::kStandard, "select $$one\n  two$$, b from t", kFormatted, lines({"select $$one\n  two$$,", "        b ", "from t"})},
    {"trailing_line_breaks", Dialect::kStandard, "select a from t  \r\n\t\n  \r\n", kFormatted, lines({"select a ", "from t"})},
    {"leading_block_comment", Dialect::kStandard, "/* app: checkout */ select a, b from t", kFormatted, lines({"/* app: checkout */ select a,", "        b ", "from t"})},
    {"leading_line_comment", Dialect::kStandard, "-- report 7\r\nselect a, b from t", kFormatted, lines({"-- report 7", "select a,", "        b ", "from t"})},
    {"leading_comments_and_paren", Dialect::kStandard, " /* a */ ( -- b\n select a from t)", kFormatted, lines({" /* a */ ( -- b", "select a ", "from t)"})},
    {"leading_comment_other_kind", Dialect::kStandard, "/* x */ drop table t", kRefused, kUnchanged},
    {"already_formatted", Dialect::kStandard, "select a,\r\n        b \r\nfrom t \r\nwhere x = 1 \r\n      and y = 2", kFormatted, lines({"select a,", "        b ", "from t ", "where x = 1 ", "      and y = 2"})},
    };
    // clang-format on
    return table;
}

std::string caseName(const ::testing::TestParamInfo<RegionCase> &info) {
    return info.param.name;
}

class RegionTable : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionTable, ThroughFormat) {
    const RegionCase &c = GetParam();
    SCOPED_TRACE("input: " + visible(c.input));
    Options o;
    o.layout = Layout::kClassic;
    o.dialect = c.dialect;
    const Result r = format(c.input, o);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(visible(r.text), visible(c.text ? *c.text : c.input));
}

// The C entry knows the standard dialect only; its buffers are guarded.
class StandardRegionTable : public ::testing::TestWithParam<RegionCase> {};
TEST_P(StandardRegionTable, ThroughOrvalt) {
    const RegionCase &c = GetParam();
    SCOPED_TRACE("input: " + visible(c.input));
    const CCall r = callOrvalt(c.input, 4095);
    EXPECT_EQ(r.code, c.code);
    if (c.text) {
        EXPECT_EQ(visible(r.text), visible(*c.text));
    }
    EXPECT_TRUE(r.textGuardsIntact);
    EXPECT_TRUE(r.errorGuardsIntact);
}

std::vector<RegionCase> standardCases() {
    std::vector<RegionCase> out;
    for (const RegionCase &c : regionCases())
        if (c.dialect == Dialect::kStandard) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Regions, RegionTable, ::testing::ValuesIn(regionCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Regions, StandardRegionTable, ::testing::ValuesIn(standardCases()),
                         caseName);

TEST(LineEnds, LfWritesTheEngineBreaksOnly) {
    // The CR LF inside the literal is the statement's own and stays.
    Options o;
    o.layout = Layout::kClassic;
    o.lineEnd = LineEnd::kLf;
    const Result r = format("select a, -- note\r\n b from t where s = 'x\r\ny' and c = 1", o);
    EXPECT_EQ(r.code, kFormatted);
    EXPECT_EQ(
        visible(r.text),
        visible("select a,\n        -- note\nb \nfrom t \nwhere s = 'x\r\ny' \n      and c = 1"));
}

// CR LF turned into LF afterwards, as a caller without cutLikeCrLf would.
std::string toLf(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

TEST(LineEnds, LfCutLikeCrLfCutsWhereCrLfDoes) {
    // Statements without a line break of their own: the same text as CR LF
    // converted afterwards, at every capacity around the cut.
    std::vector<std::string> set = demoStatements();
    set.push_back("select a, -- note\r\n b from t where c = 1 and d = 2");
    for (const std::string &s : set) {
        const std::size_t whole = format(s).text.size();
        for (std::size_t k = s.size(); k <= whole + 2; ++k) {
            Options lf;
    lf.layout = Layout::kClassic;
            lf.layout = Layout::kClassic;
            lf.capacity = static_cast<std::int64_t>(k);
            lf.lineEnd = LineEnd::kLf;
            lf.cutLikeCrLf = true;
            const Result r = format(s, lf);
            const Result crlf = format(s, static_cast<int>(k));
            ASSERT_EQ(r.code, crlf.code) << k << " " << visible(s);
            ASSERT_EQ(visible(r.text), visible(toLf(crlf.text))) << k;
        }
    }
    // The statement's own CR LF stays, where a conversion would lose it.
    Options lf;
    lf.layout = Layout::kClassic;
    lf.lineEnd = LineEnd::kLf;
    lf.cutLikeCrLf = true;
    const Result r = format("select a from t where s = 'x\r\ny' and c = 1", lf);
    EXPECT_EQ(visible(r.text), visible("select a \nfrom t \nwhere s = 'x\r\ny' \n      and c = 1"));
}

TEST(LineEnds, CutInsideTheLineEndOfAComment) {
    // The comment's line end counts against the capacity like any other.
    const std::string s = "select a, b, c -- note\nfrom t";
    const Result whole = format(s, 100);
    ASSERT_EQ(whole.code, kFormatted);
    const auto at = static_cast<int>(whole.text.find("\r\nfrom"));
    for (int capacity : {at + 1, at + 2, at + 3}) {
        const Result r = format(s, capacity);
        EXPECT_EQ(r.code, kTruncated) << capacity;
        EXPECT_EQ(r.text, whole.text.substr(0, r.text.size())) << capacity;
        EXPECT_LE(static_cast<int>(r.text.size()), capacity);
    }
}

TEST(RegionLimit, CountsEveryKindTogether) {
    // 8000 comments and 8000 literals fill the table; the region after them
    // protects nothing, so its comma starts a line.
    std::string s = "select ";
    for (int i = 0; i < 8000; ++i) s += "/**/''";
    const std::string tail = " 'p,q' from t";
    Options o;
    o.layout = Layout::kClassic;
    o.capacity = 1 << 20;
    Result r = format(s + tail, o);
    ASSERT_EQ(r.code, kFormatted);
    EXPECT_NE(r.text.find("'p,\r\n"), std::string::npos);
    // One region fewer, and the literal protects its comma.
    r = format(s.substr(0, s.size() - 2) + tail, o);
    ASSERT_EQ(r.code, kFormatted);
    EXPECT_NE(r.text.find("'p,q' \r\nfrom t"), std::string::npos);
}

// ---- generated statements -------------------------------------------------

// Pieces of SQL: the protected ones must come out byte for byte. Plain
// pieces hold no quote, "-", "/", "$" or E, so every protected piece stands
// alone as one region.
const std::vector<std::string> kProtected = {
    "'a, b from c'",        "'it''s and or'",      "\"x, y\"",        "/* where a, b */",
    "/* o /* n */ e */",    "$$ from, where $$",   "$t$ and 'x' $t$", "E'it\\'s, from'",
    "'two\r\nlines, here'", "-- select, from\r\n", "-- and x\n"};
const std::vector<std::string> kPlain = {
    "select ", "from ", "where ",    "group by ", "order by ", "union ", "having ",   "values ",
    "update ", "set ",  "insert ",   "delete ",   " and ",     " or ",   ", ",        ",",
    "(",       ")",     "(select ",  "a ",        "b1 ",       "x=1 ",   "count(*) ", "\r\n",
    "\n",      "\r",    " \t\r\n  ", "  ",        "\t"};

// With `spaced`, pieces are apart as people write them: one space between
// words, no key word glued to a comma.
std::string generated(std::mt19937 &rng, std::vector<std::string> *regions, bool spaced = false) {
    std::string s = "select ";
    const int n = std::uniform_int_distribution<int>(1, 60)(rng);
    for (int i = 0; i < n; ++i) {
        if (spaced && !s.empty() && s.back() != ' ' && s.back() != '\n') s += ' ';
        if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
            const std::string &p = kProtected[rng() % kProtected.size()];
            s += ' ';
            s += p;
            s += ' ';
            if (regions) regions->push_back(p);
        } else {
            const std::string &p = kPlain[rng() % kPlain.size()];
            if (spaced && (p == "  " || p == "\t" || p == ",")) continue;
            s += p;
        }
    }
    return s;
}

std::size_t occurrences(std::string_view text, std::string_view piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + 1))
        ++n;
    return n;
}

TEST(Generated, RegionsComeOutByteForByte) {
    std::mt19937 rng(20261223);
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> regions;
        const std::string s = generated(rng, &regions);
        const Result r = format(s);
        if (r.code == kRefused) continue;  // "select" alone, say
        for (const std::string &p : regions) {
            // A comment's own line end may be the last thing of the text.
            const std::string_view body =
                p.rfind("--", 0) == 0 ? std::string_view(p).substr(0, p.find_first_of("\r\n"))
                                      : std::string_view(p);
            ASSERT_GE(occurrences(r.text, body), occurrences(s, body))
                << visible(std::string(body)) << " in " << visible(s);
        }
        // Only whitespace changed.
        ASSERT_EQ(ink(r.text), ink(s)) << visible(s);
    }
}

std::vector<std::string> stabilitySet() {
    std::vector<std::string> set = demoStatements();
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) set.push_back(generated(rng, nullptr, true));
    for (const RegionCase &c : regionCases())
        if (c.dialect == Dialect::kStandard) set.push_back(c.input);
    return set;
}

TEST(Generated, FormattingTwiceIsStable) {
    // The first pass may move spaces that the statement had around its line
    // breaks; from then on the text stays as it is. (A key word glued to a
    // comma, as in "a,from", counts only once a first pass has put a line
    // break after the comma, and may then take one pass more.)
    for (const std::string &s : stabilitySet()) {
        const Result first = format(s);
        if (first.code != kFormatted) continue;
        const Result second = format(first.text);
        ASSERT_EQ(second.code, kFormatted) << visible(s);
        const Result third = format(second.text);
        ASSERT_EQ(visible(third.text), visible(second.text)) << visible(s);
    }
}

}  // namespace
}  // namespace orvalt::test
