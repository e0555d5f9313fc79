// One table of the formatter's worked examples and edge cases, run through
// the C entry ORVALT (guard bytes around both buffers, also in the call shape
// of the desktop program's Format command) and through orvalt::format.
//
// The second column says how the expected output was obtained: "given" is a
// worked example of the formatting rules; "given, lines derived" is a named
// edge case whose lines were worked out; "derived" is worked out from the
// rules (and checked against tools/orvalt_model.py); "issue" is a choice the
// project made where the rules leave it open; "meaning" is a line-break case
// where the rules would join two words or leave a key word unfound, which
// the formatter mends so that the statement keeps its meaning.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"
#include "orvalt16.h"
#include "support.h"

namespace orvalt::test {
namespace {

// Stands apart from an empty text: a row with this value expects no output at all, so c.text tests
// false and each test takes its branch for an untouched text instead of comparing an output.
constexpr std::nullopt_t kUnchanged = std::nullopt;

// One row of the table, filled by position. Keep the member order in step with the rows: name and
// source are both C strings and capacity and code are both int, so swapping either pair would
// still compile and quietly change what every row means.
struct Case {
    // Becomes the GoogleTest parameter name, so it must be unique in the table and hold only
    // letters, digits and underscores. It must also not equal another row's name with "_front_end"
    // added, since that is the name of the second ORVALT call of a row.
    const char *name;
    // One of the origins listed at the top of the file. No check depends on it; it is shown beside
    // the name when GoogleTest prints the row.
    const char *source;
    // Written in the rows as plain string literals, so the conversion stops at the first NUL. A
    // row that needs a NUL inside its input has to build the string with an explicit length.
    std::string input;
    // Room for the output in characters, with CR LF counted as two. The 28-character result of
    // "select a,b from t" (9+2, 9+2, 6) is expected as kFormatted only from capacity 30; at 28 and
    // 29 the whole text is there but the code is kTruncated. At 24 the text ends in "fr", because
    // 11+11 leaves two characters. An input longer than the capacity is refused: 25 characters
    // pass at 25 and fail at 24.
    int capacity;
    // Result code as the C entry returns it; for the C++ call the test converts its result with
    // codeOf before comparing.
    int code;
    std::optional<std::string> text;  // the output; kUnchanged for -2
    // Expected messages in the order they are raised; an empty list means no message and no beep.
    // The views own nothing, so they must refer to text that lives as long as the tests, as the
    // report constants do.
    std::vector<std::string_view> reports;
};

// Builds the single error text expected from the C entry, which hands back its reports as one
// string. Nothing is put between the reports, so the boundaries are lost here; the beep count in
// ThroughOrvalt and the list comparison in ThroughFormat check the number. An empty list gives an
// empty string.
std::string joined(const std::vector<std::string_view> &reports) {
    std::string s;
    for (auto r : reports) s += r;
    return s;
}

// Built once, on the first call, so the generators below can use it whatever the order of
// initialisation; callers share the one constant table. Continuation lines are aligned by column:
// after a comma under "select " comes 7 blanks, and a blank that followed the comma in the input
// is kept, giving 8. " and " goes 6 deep, the width of "where ". Inside a sub-select the offset of
// its "select" is added: "where b in (" is 12 wide, so its "from" stands at 12 and its "and" at
// 12+6=18.
const std::vector<Case> &cases() {
    // clang-format off
    static const std::vector<Case> kTable = {
    // ---- the call contract ----
    {"entry_empty", "given", "", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"entry_with_clause", "given", "with x as (select a from t) select a from x", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"entry_leading_spaces", "derived", "  select a from t", kMaxCapacity, kFormatted, lines({"  select a ", "from t"}), {}},
    {"entry_leading_paren_and_spaces", "derived", " ( select a from t)", kMaxCapacity, kFormatted, lines({" ( select a ", "from t)"}), {}},
    {"entry_leading_tab", "given", "\tselect a from t", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"entry_leading_cr", "meaning", "\rselect a from t", kMaxCapacity, kFormatted, lines({" select a ", "from t"}), {}},
    {"entry_leading_lf", "meaning", "\nselect a from t", kMaxCapacity, kFormatted, lines({" select a ", "from t"}), {}},
    {"entry_leading_crlf_becomes_space", "meaning", "\r\nselect a from t", kMaxCapacity, kFormatted, lines({" select a ", "from t"}), {}},
    {"entry_truncation_two_sentences", "derived", "select a from t where b=1", 25, kTruncated, lines({"select a ", "from t ", "where"}), {report::kTruncated}},
    {"entry_longer_than_capacity", "issue", "select a from t where b=1", 24, kRefused, kUnchanged, {report::kTooLong}},
    // ---- preparation ----
    {"prepare_crlf_separates_words", "meaning", "select a\r\nfrom b", kMaxCapacity, kFormatted, lines({"select a ", "from b"}), {}},
    {"prepare_crlf_after_space", "given", "select a \r\nfrom b", kMaxCapacity, kFormatted, lines({"select a ", "from b"}), {}},
    {"prepare_trailing_run_with_crlf", "meaning", "select a from t  \r\n  ", kMaxCapacity, kFormatted, lines({"select a ", "from t"}), {}},
    {"prepare_case_kept_literal_and", "given", "SELECT A FROM T WHERE B = 'X AND Y' AND C = 1", kMaxCapacity, kFormatted, lines({"SELECT A ", "FROM T ", "WHERE B = 'X AND Y' ", "      AND C = 1"}), {}},
    {"prepare_doubled_apostrophe", "given", "select a from t where b='it''s' and c=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b='it''s' ", "      and c=1"}), {}},
    {"prepare_unclosed_apostrophe", "given", "select 'a, b from t", kMaxCapacity, kFormatted, lines({"select 'a,", "        b ", "from t"}), {}},
    {"prepare_double_quote_and", "given, lines derived", "select a from t where b=\"x and y\" and c=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b=\"x and y\" ", "      and c=1"}), {}},
    {"prepare_double_quote_or", "given, lines derived", "select a from t where b=\"x or y\" or c=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b=\"x or y\" ", "      or c=1"}), {}},
    {"prepare_double_quote_comma", "given, lines derived", "select \"a,b\", c from t", kMaxCapacity, kFormatted, lines({"select \"a,b\",", "        c ", "from t"}), {}},
    {"prepare_doubled_double_quote", "derived", "select \"a\"\",b\", c from t", kMaxCapacity, kFormatted, lines({"select \"a\"\",b\",", "        c ", "from t"}), {}},
    {"prepare_quote_kinds_do_not_close_each_other", "derived", "select a from t where b=\"it's, and\" and c='say \"x, and\"' and d=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b=\"it's, and\" ", "      and c='say \"x, and\"' ", "      and d=1"}), {}},
    {"prepare_tabs_stay", "given", "select a,\tb from t where x=1\tand y=2", kMaxCapacity, kFormatted, lines({"select a,", "       \tb ", "from t ", "where x=1\tand y=2"}), {}},
    {"prepare_lone_cr_lf_separate", "meaning", "select a,\rb from t where x=1\n and y=2", kMaxCapacity, kFormatted, lines({"select a,", "        b ", "from t ", "where x=1 ", "      and y=2"}), {}},
    {"prepare_cr_cr_lf_lf", "meaning", "select a\r\r\n\nfrom t", kMaxCapacity, kFormatted, lines({"select a ", "from t"}), {}},
    {"prepare_spaces_only", "derived", "      ", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    // ---- key-word recognition ----
    {"keywords_select_star", "given", "select*from t", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"keywords_drop", "given", "drop table t", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"keywords_with", "given", "with q as (select 1) select * from q", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"keywords_paren_select", "given", "(select a from b)", kMaxCapacity, kFormatted, lines({"(select a ", "from b)"}), {}},
    {"keywords_order_two_spaces", "given", "select a from t order  by a", kMaxCapacity, kFormatted, lines({"select a ", "from t order  by a"}), {}},
    {"keywords_keyword_in_literal", "given", "select a from t where x='select ' and y=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where x='select ' ", "      and y=1"}), {}},
    {"keywords_values_prefix", "given", "select a, values_x from t where c=1", kMaxCapacity, kFormatted, lines({"select a,", "        ", "values_x ", "from t ", "where c=1"}), {}},
    {"keywords_delete", "given", "delete from t where a=1", kMaxCapacity, kFormatted, lines({"delete ", "from t ", "where a=1"}), {}},
    {"keywords_join_words", "given", "select a from t1 inner join t2 on t1.k=t2.k where t1.x=1", kMaxCapacity, kFormatted, lines({"select a ", "from t1 inner join t2 on t1.k=t2.k ", "where t1.x=1"}), {}},
    {"keywords_upper_case_keywords", "derived", "SELECT a FROM t WHERE x=1 OR y=2", kMaxCapacity, kFormatted, lines({"SELECT a ", "FROM t ", "WHERE x=1 ", "      OR y=2"}), {}},
    {"keywords_starts_with_from", "derived", "from t select a", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    {"keywords_values_cannot_start", "derived", "values (1,2)", kMaxCapacity, kRefused, kUnchanged, {report::kUnknownToken}},
    // ---- the nesting analysis ----
    {"nesting_example_subselect", "derived", "select a from t where b in (select c from u) and d=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in (select c ", "            from u) ", "      and d=1"}), {}},
    {"nesting_paren_in_literal", "derived", "select a from t where b in (select c from u where d=')') and e=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in (select c ", "            from u ", "            where d=')') ", "      and e=1"}), {}},
    {"nesting_whitespace_before_select", "meaning", "select a from t where b in (\t\n\r select c from u) and d=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in ( select c ", "             from u) ", "      and d=1"}), {}},
    {"nesting_other_char_before_select", "derived", "select a from t where b in (x select c from u) and d=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in (x ", "select c ", "from u) and d=1"}), {}},
    {"nesting_union_of_parenthesised", "derived", "(select a from b) union (select c from d)", kMaxCapacity, kFormatted, lines({"(select a ", "from b) ", "union (select c ", "       from d)"}), {}},
    // A key word right after a closed inner sub-select is the run start of
    // its own block, so the formatting loop leaves it on its line, and its
    // scope end, computed afresh, is the end of text: the " and " after the
    // middle sub-select's ")" is still governed by it.
    {"nesting_where_after_closed_subselect", "derived",
     "select a from t where b in (select c from (select d from e) where f=1) and g=1",
     kMaxCapacity, kFormatted,
     lines({"select a ", "from t ", "where b in (select c ", "            from (select d ",
            "                   from e) where f=1) ", "                           and g=1"}),
     {}},
    {"nesting_from_subselect", "derived", "select a from (select b from c) where d=1 and e=2",
     kMaxCapacity, kFormatted,
     lines({"select a ", "from (select b ", "       from c) ", "where d=1 ", "      and e=2"}), {}},
    {"nesting_unbalanced_subselect", "given", "select a from t where b in (select c from u and e=1", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in (", "select c ", "from u and e=1"}), {}},
    // ---- the formatting loop ----
    {"layout_comma", "given", "select a,b from t", kMaxCapacity, kFormatted, lines({"select a,", "       b ", "from t"}), {}},
    {"layout_comma_space", "given", "select a, b from t", kMaxCapacity, kFormatted, lines({"select a,", "        b ", "from t"}), {}},
    {"layout_function_call", "given", "select substr(a,1,2) from t", kMaxCapacity, kFormatted, lines({"select substr(a,", "       1,", "       2) ", "from t"}), {}},
    {"layout_final_comma", "given", "select a,", kMaxCapacity, kFormatted, lines({"select a,", "       "}), {}},
    {"layout_parens_no_select", "given", "select a from t where b=1 and (c=2 or d=3)", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b=1 ", "      and (c=2 ", "      or d=3)"}), {}},
    {"layout_group_having_order", "given", "select a from t group by a, b having count(*) > 1 order by a, b", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "group by a,", "          b ", "having count(*) > 1 ", "order by a,", "          b"}), {}},
    {"layout_insert_values", "given", "insert into t (a,b) values (1,2)", kMaxCapacity, kFormatted, lines({"insert into t (a,", "       b) ", "values (1,2)"}), {}},
    {"layout_subselect", "given", "select a from t where b in (select c from u where d=1 and e=2) and f=3", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in (select c ", "            from u ", "            where d=1 ", "                  and e=2) ", "      and f=3"}), {}},
    {"layout_nested_subselect", "given", "select a from t where b in (select c from u where d in (select e from v)) and f=3", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "where b in (select c ", "            from u ", "            where d in (select e ", "                        from v)) and f=3"}), {}},
    {"layout_union", "given", "select a from t union select b from u", kMaxCapacity, kFormatted, lines({"select a ", "from t ", "union ", "select b ", "from u"}), {}},
    {"layout_insert_select", "given", "insert into t select a from u where x=1", kMaxCapacity, kFormatted, lines({"insert into t select a ", "              from u ", "              where x=1"}), {}},
    {"layout_update_estimate", "given", "update t set a=(select max(b) from u where u.k=t.k), c=4 where d=5", kMaxCapacity, kFormatted, lines({"update t ", "set a=(select max(b) ", "          from u ", "          where u.k=t.k),", "     c=4 ", "where d=5"}), {}},
    {"layout_select_list_estimate", "given", "select a, (select max(b) from u) m, c from t", kMaxCapacity, kFormatted, lines({"select a,", "        (select max(b) ", "        from u) m,", "        c ", "from t"}), {}},
    // ---- output assembly ----
    {"assembly_cap30", "given", "select a,b from t", 30, kFormatted, lines({"select a,", "       b ", "from t"}), {}},
    {"assembly_cap29", "given", "select a,b from t", 29, kTruncated, lines({"select a,", "       b ", "from t"}), {report::kTruncated}},
    {"assembly_cap28", "given", "select a,b from t", 28, kTruncated, lines({"select a,", "       b ", "from t"}), {report::kTruncated}},
    {"assembly_cap24", "given", "select a,b from t", 24, kTruncated, lines({"select a,", "       b ", "fr"}), {report::kTruncated}},
    {"assembly_cap20", "given", "select a,b from t", 20, kTruncated, lines({"select a,", "       b "}), {report::kTruncated}},
    {"assembly_cap19", "given", "select a,b from t", 19, kTruncated, lines({"select a,", "       "}), {report::kTruncated}},
    {"assembly_cap17", "given", "select a,b from t", 17, kTruncated, lines({"select a,", "      "}), {report::kTruncated}},
    {"assembly_no_breaks_cap8", "derived", "select a", 8, kTruncated, "select a", {report::kTruncated}},
    {"assembly_no_breaks_cap9", "derived", "select a", 9, kTruncated, "select a", {report::kTruncated}},
    {"assembly_no_breaks_cap10", "derived", "select a", 10, kFormatted, "select a", {}},
    };
    // clang-format on
    return kTable;
}

// Shown by GoogleTest instead of the bytes of the case.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name << " (" << c.source << ")";
}

// Copies the rows that keep accepts, in table order, so a suite can run on part of the table
// without a second list that could drift from the first.
template <class Keep>
std::vector<Case> casesWhere(Keep keep) {
    std::vector<Case> out;
    for (const Case &c : cases())
        if (keep(c)) out.push_back(c);
    return out;
}

// Without a name generator GoogleTest would number the rows; with it, a failing row can be found,
// and picked by filter, under its name in the table.
std::string caseName(const ::testing::TestParamInfo<Case> &info) {
    return info.param.name;
}

// The fixtures hold no state. They are separate classes because an instantiation applies to every
// TEST_P of its fixture: this one runs on the whole table.
class CaseTable : public ::testing::TestWithParam<Case> {};
// Runs only on rows expected to be kFormatted, so a test that needs a complete output belongs
// here.
class CaseTableFormatted : public ::testing::TestWithParam<Case> {};

// One ORVALT call of a case: in a buffer of the case's capacity, or in the
// call shape of the front end (the main window's Format command: the
// statement filled up with spaces to 4095 characters and a NUL, an error
// buffer of 1023 spaces and a NUL; only for the cases of unlimited
// capacity, whose outputs are short).
struct OrvaltCall {
    // A copy of the row, so each parameter stands on its own; the views in its reports still refer
    // to the report constants.
    Case c;
    // True for the desktop call shape, in which the test passes 4095 as the capacity and leaves
    // the row's own capacity unused.
    bool frontEnd;
};
// Needs its own fixture because its parameter is a row together with a call shape, not a row
// alone.
class CaseTableOrvalt : public ::testing::TestWithParam<OrvaltCall> {};

// Puts the plain call of each row first and, where there is one, the desktop call right after it:
// entry_empty appears twice, assembly_cap30 once.
std::vector<OrvaltCall> orvaltCalls() {
    std::vector<OrvaltCall> out;
    for (const Case &c : cases()) {
        out.push_back({c, false});
        // A row with a small capacity tests where the output is cut, which the fixed 4095 of the
        // desktop shape would hide: assembly_cap24 would come out whole and miss its expected
        // kTruncated.
        if (c.capacity == kMaxCapacity) out.push_back({c, true});
    }
    return out;
}

// Checks everything a C caller can observe: code, text, error text, beeps and the bytes around
// both buffers. The checks are all EXPECT, so one run shows every difference of a row instead of
// stopping at the first.
TEST_P(CaseTableOrvalt, ThroughOrvalt) {
    const auto &[c, frontEnd] = GetParam();
    // The parameter name does not show the input; the trace adds it to each failure message in
    // this test.
    SCOPED_TRACE(std::string("input: ") + visible(c.input));
    CCallOptions o;
    o.frontEndStyle = frontEnd;
    // The C entry takes the capacity as a 16-bit signed number. Row capacities must fit into it,
    // or the cast would test another size here than ThroughFormat does with the same row. Filling
    // up to 4095 must not alter the result either: the added blanks are trailing whitespace, which
    // preparation removes, and an empty input becomes one of blanks only, refused with the same
    // report.
    CCall r = callOrvalt(c.input, static_cast<int16_t>(frontEnd ? 4095 : c.capacity), o);
    EXPECT_EQ(r.code, c.code);
    // Asks whether a text is expected, not whether it is empty. Truncated rows take this branch
    // too, since their shortened output is written to the buffer.
    if (c.text) {
        EXPECT_EQ(visible(r.text), visible(*c.text));
    } else {
        // A refused statement must stay in the caller's buffer exactly as it was, so that the user
        // does not lose it; the message shows what was found there instead.
        EXPECT_TRUE(r.textUnchanged) << "text buffer changed: " << visible(r.text);
    }
    EXPECT_EQ(visible(r.error), visible(joined(c.reports)));
    // Also tells one report from several, which the joined text cannot do. For a row without
    // reports it demands silence. The cast keeps the comparison between signed numbers.
    EXPECT_EQ(r.beeps, static_cast<long>(c.reports.size())) << "one beep after each report";
    // Checked for every row, refused ones included. The small capacities matter most:
    // assembly_cap24 fills all 24 characters, so writing a single one too many would land in the
    // guard.
    EXPECT_TRUE(r.textGuardsIntact);
    EXPECT_TRUE(r.errorGuardsIntact);
}

// Runs the same rows through the C++ interface, so both entries are held to one set of
// expectations. There is no buffer here, hence no guards and no beeps to check.
TEST_P(CaseTable, ThroughFormat) {
    const Case &c = GetParam();
    SCOPED_TRACE(std::string("input: ") + visible(c.input));
    Result r = format(c.input, c.capacity);
    EXPECT_EQ(codeOf(r.code), c.code);
    // On refusal this interface returns the input itself as the text: "drop table t" comes back as
    // it went in, along with its report.
    EXPECT_EQ(visible(r.text), visible(c.text ? *c.text : c.input));
    // Turned into owned strings because the result is compared with a vector of std::string.
    // Unlike the joined text, this checks the number, the order and the content of the reports one
    // by one.
    std::vector<std::string> expected(c.reports.begin(), c.reports.end());
    EXPECT_EQ(r.reports, expected);
}

// Formatting only inserts CR LF and spaces; preparation only removes
// trailing whitespace and collapses whitespace runs that hold a line break.
TEST_P(CaseTableFormatted, FormattingKeepsEveryOtherCharacter) {
    const Case &c = GetParam();
    Result r = format(c.input, c.capacity);
    // Compares what is left of both texts once ink has been applied, so a lost, doubled or
    // reordered character shows up even if the expected text in the table has the same mistake.
    EXPECT_EQ(visible(ink(r.text)), visible(ink(c.input)));
}

// The rows run as Formatter/CaseTable, followed by the test and row name. ValuesIn copies the
// table into the generator.
INSTANTIATE_TEST_SUITE_P(Formatter, CaseTable, ::testing::ValuesIn(cases()), caseName);
INSTANTIATE_TEST_SUITE_P(Formatter, CaseTableOrvalt, ::testing::ValuesIn(orvaltCalls()),
                         [](const ::testing::TestParamInfo<OrvaltCall> &info) {
                             // The name must become a std::string first: both it and the chosen
                             // suffix are C strings, and two pointers cannot be added. The suffix
                             // keeps the two calls of one row apart, as GoogleTest rejects
                             // duplicate parameter names.
                             return std::string(info.param.c.name) +
                                    (info.param.frontEnd ? "_front_end" : "");
                         });
// Truncated rows are left out because they rightly lose characters: at capacity 24 "from t" ends
// after "fr". Refused rows would prove nothing, since their text is the input.
INSTANTIATE_TEST_SUITE_P(
    Formatter, CaseTableFormatted,
    ::testing::ValuesIn(casesWhere([](const Case &c) { return c.code == kFormatted; })), caseName);

// A plain test without parameters; it shares only the suite name with the fixture above and is
// listed without the Formatter prefix.
TEST(CaseTable, LongestReportIs149Characters) {
    // the call contract: "The longest report is the truncation report: 149 characters".
    EXPECT_EQ(report::kTruncated.size(), 149u);
    // The exact size above and this upper bound together show that the truncation report is the
    // longest. The list is kept by hand, so a new report constant has to be added here to be
    // covered.
    for (auto r :
         {report::kNoMemory, report::kUnknownToken, report::kNoProgress, report::kTooLong}) {
        // Prints the report itself on failure, since all passes of the loop share one source line.
        EXPECT_LE(r.size(), 149u) << r;
    }
}

}  // namespace
}  // namespace orvalt::test
