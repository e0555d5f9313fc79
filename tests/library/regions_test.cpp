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
    static const std::vector<RegionCase> kTable = {
    {"line_comment_hides_clause", Dialect::kStandard, "select a, b from t -- where x = 1 and y = 2", kFormatted, lines({"select a,", "        b ", "from t -- where x = 1 and y = 2"})},
    {"quote_in_block_comment", Dialect::kStandard, "select a /* it's */ from t where s = 'x from y' and b = 1", kFormatted, lines({"select a /* it's */ ", "from t ", "where s = 'x from y' ", "      and b = 1"})},
    {"quote_in_line_comment", Dialect::kStandard, "select a -- it's\r\nfrom t where s = 'x, y' and b = 1", kFormatted, lines({"select a -- it's", "from t ", "where s = 'x, y' ", "      and b = 1"})},
    {"comment_opener_in_literal", Dialect::kStandard, "select '--', '/*', b from t", kFormatted, lines({"select '--',", "        '/*',", "        b ", "from t"})},
    {"nested_block_comment", Dialect::kStandard, "select a /* x /* y */ from z */ from t where b = 1", kFormatted, lines({"select a /* x /* y */ from z */ ", "from t ", "where b = 1"})},
    {"unclosed_block_comment", Dialect::kStandard, "select a from t /* where x = 1, y", kFormatted, lines({"select a ", "from t /* where x = 1, y"})},
    {"comment_ends_line", Dialect::kStandard, "select a -- first column\r\nfrom t", kFormatted, lines({"select a -- first column", "from t"})},
    {"comment_then_blank_lines", Dialect::kStandard, "select a, -- one\n\n   b from t -- two\n  where x = 1 -- three\n and y = 2", kFormatted, lines({"select a,", "        -- one", "b ", "from t -- two", "where x = 1 -- three", "      and y = 2"})},
    {"comment_ends_with_lone_cr", Dialect::kStandard, "select a -- c\rfrom t", kFormatted, "select a -- c\rfrom t"},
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
    return kTable;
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
    EXPECT_EQ(codeOf(r.code), c.code);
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
    EXPECT_EQ(r.code, Code::kFormatted);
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
    ASSERT_EQ(whole.code, Code::kFormatted);
    const auto at = static_cast<int>(whole.text.find("\r\nfrom"));
    for (int capacity : {at + 1, at + 2, at + 3}) {
        const Result r = format(s, capacity);
        EXPECT_EQ(r.code, Code::kTruncated) << capacity;
        EXPECT_EQ(r.text, whole.text.substr(0, r.text.size())) << capacity;
        EXPECT_LE(static_cast<int>(r.text.size()), capacity);
    }
}

TEST(RegionLimit, CountsEveryKindTogether) {
    // 8000 comments and 8000 literals fill the table; the region after them
    // finds no place, so from it on nothing changes: no break before "from".
    std::string s = "select ";
    for (int i = 0; i < 8000; ++i) s += "/**/''";
    const std::string tail = " 'p,q' from t";
    Options o;
    o.layout = Layout::kClassic;
    o.capacity = 1 << 20;
    Result r = format(s + tail, o);
    ASSERT_EQ(r.code, Code::kFormatted);
    EXPECT_EQ(r.text, s + tail);
    // One region fewer, and the literal protects its comma.
    r = format(s.substr(0, s.size() - 2) + tail, o);
    ASSERT_EQ(r.code, Code::kFormatted);
    EXPECT_NE(r.text.find("'p,q' \r\nfrom t"), std::string::npos);
}

// ---- line breaks and forms whose meaning a database reads -----------------

// Each expected text as lines: joined with CR LF as ORVALT writes them and
// with LF for LineEnd::kLf; a CR or LF inside a line is the statement's own.
struct MeaningCase {
    const char *name;
    Dialect dialect;
    std::string input;
    std::vector<std::string> lines;
};

std::string joinedBy(const std::vector<std::string> &parts, std::string_view eol) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += eol;
        out += parts[i];
    }
    return out;
}

std::string repeated(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

const std::vector<MeaningCase> &meaningCases() {
    // 16000 regions fill the table; the comment after them is the first
    // region without a place.
    static const std::string kFull = "select " + repeated("''\"\"", 8000);
    // clang-format off
    static const std::vector<MeaningCase> kTable = {
    // Two string constants with a line break between them are one constant.
    {"join_plain", Dialect::kStandard, "select 'foo'\n'bar' from t", {"select 'foo'", "'bar' ", "from t"}},
    {"join_blanks_around_crlf", Dialect::kStandard, "select 'foo' \t\r\n\t 'bar', b from t", {"select 'foo'", "'bar',", "        b ", "from t"}},
    {"join_lone_cr", Dialect::kStandard, "select 'a'\r'b' from t", {"select 'a'", "'b' ", "from t"}},
    {"join_escape_string", Dialect::kStandard, "select E'it\\'s'\n'x', b from t", {"select E'it\\'s'", "'x',", "        b ", "from t"}},
    {"join_unicode_escape", Dialect::kStandard, "select U&'d!0061t'\n'x' uescape '!' from t", {"select U&'d!0061t'", "'x' uescape '!' ", "from t"}},
    {"join_prefixed_second", Dialect::kStandard, "select 'a'\nX'1f' from t", {"select 'a'", "X'1f' ", "from t"}},
    {"join_line_comment_between", Dialect::kStandard, "select 'a'\n  -- c\n 'b' from t", {"select 'a'", "-- c", "'b' ", "from t"}},
    {"join_block_comment_between", Dialect::kStandard, "select 'a' /* c */\n'b' from t", {"select 'a' /* c */", "'b' ", "from t"}},
    {"join_in_values", Dialect::kStandard, "insert into t values ('a'\n'b', 2)", {"insert into t ", "values ('a'", "'b', 2)"}},
    {"join_after_escape_clause", Dialect::kStandard, "select a from t where b like 'x!%' escape '!'\n'' and c = 1", {"select a ", "from t ", "where b like 'x!%' escape '!'", "'' ", "      and c = 1"}},
    {"no_join_across_a_word", Dialect::kStandard, "select 'a' x\n'b' from t", {"select 'a' x 'b' ", "from t"}},
    {"no_join_after_a_name", Dialect::kStandard, "select \"a\"\n'b' from t", {"select \"a\" 'b' ", "from t"}},
    {"join_mysql_double_quoted", Dialect::kMySql, "select \"a\"\n'b' from t", {"select \"a\"", "'b' ", "from t"}},
    // The line end that ends a "--" comment ends it for every database.
    {"comment_lone_cr_stays", Dialect::kStandard, "select 7 as a -- c\rfrom t", {"select 7 as a -- c\rfrom t"}},
    {"comment_lone_cr_then_blanks", Dialect::kStandard, "select a, -- c\r  b from t", {"select a,", "        -- c\rb ", "from t"}},
    {"comment_cr_and_later_lf", Dialect::kStandard, "select a -- c\r \n from t", {"select a -- c", "from t"}},
    {"comment_lf", Dialect::kStandard, "select a -- c\nfrom t", {"select a -- c", "from t"}},
    {"sqlite_comment_runs_past_cr", Dialect::kSqlite, "select 7 as a -- c\rfrom t", {"select 7 as a -- c\rfrom t"}},
    {"sqlite_comment_ends_at_crlf", Dialect::kSqlite, "select a -- c\r\nfrom t, u", {"select a -- c", "from t,", "      u"}},
    {"mysql_hash_comment_runs_past_cr", Dialect::kMySql, "select a # c\rfrom t\nwhere b = 1", {"select a # c\rfrom t", "where b = 1"}},
    // Past the region limit nothing changes.
    {"limit_rest_stays", Dialect::kStandard, kFull + " -- x\r\n, a from t", {kFull + " -- x\r\n, a from t"}},
    // A dollar quote opens where another closes, and after a number or a
    // parameter; a "$" after a name's byte continues the name.
    {"dollar_after_dollar", Dialect::kStandard, "select $$a$$$$b, c from d$$", {"select $$a$$$$b, c from d$$"}},
    {"dollar_after_parameter", Dialect::kStandard, "select $1$$a, b$$ from t", {"select $1$$a, b$$ ", "from t"}},
    {"dollar_after_number", Dialect::kStandard, "select 1.5$$a, b$$ from t", {"select 1.5$$a, b$$ ", "from t"}},
    {"dollar_in_name", Dialect::kStandard, "select x$$a, b$$ from t", {"select x$$a,", "        b$$ ", "from t"}},
    {"dollar_after_number_junk", Dialect::kStandard, "select 1e5$$a, b$$ from t", {"select 1e5$$a,", "        b$$ ", "from t"}},
    // Each dialect reads its own forms and no others.
    {"standard_dollar_ends_no_e_string", Dialect::kStandard, "select a$E'x\\' , b from t where c = '  , d from u'", {"select a$E'x\\' ,", "        b ", "from t ", "where c = '  , d from u'"}},
    {"escape_string_after_dollar_quote", Dialect::kStandard, "select $$a$$E'x\\', y', b from t", {"select $$a$$E'x\\', y',", "        b ", "from t"}},
    {"mysql_no_dollar_quotes", Dialect::kMySql, "select $a$, b$ from t", {"select $a$,", "        b$ ", "from t"}},
    {"mysql_dash_needs_blank", Dialect::kMySql, "select 1--1, b from t", {"select 1--1,", "        b ", "from t"}},
    {"tsql_no_escape_strings", Dialect::kTSql, "select E'x\\', b from t where c = 'y'", {"select E'x\\',", "        b ", "from t ", "where c = 'y'"}},
    {"tsql_no_dollar_quotes", Dialect::kTSql, "select $a$, b from t", {"select $a$,", "        b ", "from t"}},
    {"tsql_bracket_doubled", Dialect::kTSql, "select [a]]b, c], d from t", {"select [a]]b, c],", "        d ", "from t"}},
    {"sqlite_comments_do_not_nest", Dialect::kSqlite, "select /* /* */ 'a */ from t, x' as v", {"select /* /* */ 'a */ from t, x' as v"}},
    {"sqlite_quoted_names", Dialect::kSqlite, "select [a, b], `c, d`, e from t", {"select [a, b],", "        `c, d`,", "        e ", "from t"}},
    {"sqlite_bracket_not_doubled", Dialect::kSqlite, "select [a]], b from t", {"select [a]],", "        b ", "from t"}},
    {"sqlite_no_escape_strings", Dialect::kSqlite, "select E'x\\', b from t", {"select E'x\\',", "        b ", "from t"}},
    };
    // clang-format on
    return kTable;
}

std::string meaningName(const ::testing::TestParamInfo<MeaningCase> &info) {
    return info.param.name;
}

class MeaningTable : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(MeaningTable, ThroughFormatWithLf) {
    const MeaningCase &c = GetParam();
    SCOPED_TRACE("input: " + visible(c.input));
    for (const LineEnd eol : {LineEnd::kLf, LineEnd::kCrLf}) {
        Options o;
        o.layout = Layout::kClassic;
        o.dialect = c.dialect;
        o.lineEnd = eol;
        o.capacity = 1 << 20;
        const Result r = format(c.input, o);
        EXPECT_EQ(r.code, Code::kFormatted);
        EXPECT_EQ(visible(r.text), visible(joinedBy(c.lines, eol == LineEnd::kLf ? "\n" : "\r\n")));
    }
}

TEST_P(MeaningTable, PositionsMapThrough) {
    // Every byte that is no blank or line break lands on the same byte.
    const MeaningCase &c = GetParam();
    Options o;
    o.layout = Layout::kClassic;
    o.dialect = c.dialect;
    o.lineEnd = LineEnd::kLf;
    o.capacity = 1 << 20;
    o.keepPositions = true;
    const Result r = format(c.input, o);
    ASSERT_EQ(r.code, Code::kFormatted);
    for (std::size_t i = 0; i < c.input.size(); ++i) {
        if (std::string_view(" \t\r\n").find(c.input[i]) != std::string_view::npos) continue;
        const std::optional<Location> at = r.locate(static_cast<std::int64_t>(i), Unit::kByte);
        ASSERT_TRUE(at.has_value()) << i;
        ASSERT_LT(at->offset, static_cast<std::int64_t>(r.text.size())) << i;
        ASSERT_EQ(r.text[static_cast<std::size_t>(at->offset)], c.input[i]) << "byte " << i;
    }
}

TEST_P(MeaningTable, FormattingTheTextAgainKeepsIt) {
    // The line ends kept stay line ends, and nothing else moves.
    const MeaningCase &c = GetParam();
    Options o;
    o.layout = Layout::kClassic;
    o.dialect = c.dialect;
    o.capacity = 1 << 20;
    const std::string once = joinedBy(c.lines, "\r\n");
    const Result r = format(once, o);
    EXPECT_EQ(r.code, Code::kFormatted);
    EXPECT_EQ(visible(r.text), visible(once));
}

class StandardMeaningTable : public ::testing::TestWithParam<MeaningCase> {};

TEST_P(StandardMeaningTable, ThroughOrvalt) {
    const MeaningCase &c = GetParam();
    SCOPED_TRACE("input: " + visible(c.input));
    const CCall r = callOrvalt(c.input, kMaxCapacity);
    EXPECT_EQ(r.code, kFormatted);
    EXPECT_EQ(visible(r.text), visible(joinedBy(c.lines, "\r\n")));
    EXPECT_TRUE(r.textGuardsIntact);
    EXPECT_TRUE(r.errorGuardsIntact);
}

std::vector<MeaningCase> standardMeaningCases() {
    std::vector<MeaningCase> out;
    for (const MeaningCase &c : meaningCases())
        if (c.dialect == Dialect::kStandard) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Meaning, MeaningTable, ::testing::ValuesIn(meaningCases()), meaningName);
INSTANTIATE_TEST_SUITE_P(Meaning, StandardMeaningTable, ::testing::ValuesIn(standardMeaningCases()),
                         meaningName);

TEST(Meaning, LoneCrLineEndIsCutAsOneByte) {
    // The comment's lone CR is the statement's own byte: a cut keeps it or
    // not, and never writes a CR LF in its place.
    const std::string s = "select a, b, c, d, -- c\r e from t";
    const Result whole = format(s, 100);
    ASSERT_EQ(whole.code, Code::kFormatted);
    const auto at = static_cast<int>(whole.text.find("-- c\r") + 4);
    ASSERT_GT(at, static_cast<int>(s.size()));
    for (int capacity = at - 1; capacity <= at + 3; ++capacity) {
        const Result r = format(s, capacity);
        EXPECT_EQ(r.code, Code::kTruncated) << capacity;
        EXPECT_EQ(r.text, whole.text.substr(0, r.text.size())) << capacity;
        EXPECT_LE(static_cast<int>(r.text.size()), capacity);
    }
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
        if (r.code == Code::kRefused) continue;  // "select" alone, say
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
        if (first.code != Code::kFormatted) continue;
        const Result second = format(first.text);
        ASSERT_EQ(second.code, Code::kFormatted) << visible(s);
        const Result third = format(second.text);
        ASSERT_EQ(visible(third.text), visible(second.text)) << visible(s);
    }
}

}  // namespace
}  // namespace orvalt::test
