// The example tables of the nesting analysis (depth, scope end, run start, governing
// clause) and its edge cases, through orvalt::inspect::Analysis; also the
// inside-literal test and the preparation of preparation and the key-word
// recognition of key-word recognition as far as the analysis shows them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "inspect.h"
#include "support.h"

namespace orvalt::test {
namespace {

using inspect::Analysis;
using inspect::RowInfo;

enum Kind {
    kSelect = 0,
    kFrom = 1,
    kWhere = 2,
    kGroupBy = 3,
    kHaving = 4,
    kUnion = 5,
    kInsert = 6,
    kUpdate = 7,
    kSet = 8,
    kDelete = 9,
    kCreate = 10,
    kOrderBy = 11,
    kValues = 12
};

struct Row {
    int position, kind, depth, scopeEnd;
};

void expectRows(const Analysis &a, const std::vector<Row> &expected) {
    const auto &rows = a.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].position, expected[i].position);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].depth, expected[i].depth);
        EXPECT_EQ(rows[i].scopeEnd, expected[i].scopeEnd);
    }
}

// Governing clause for every position, given as (first position, row) runs.
void expectGoverning(const Analysis &a, const std::vector<std::pair<int, int>> &runs) {
    for (std::size_t k = 0; k < runs.size(); ++k) {
        const int from = runs[k].first;
        const int to = k + 1 < runs.size() ? runs[k + 1].first : a.endOfText();
        for (int p = from; p < to; ++p) {
            EXPECT_EQ(a.governingClause(p), runs[k].second) << "position " << p;
        }
    }
}

void expectRunStarts(const Analysis &a, const std::vector<int> &starts) {
    ASSERT_EQ(a.rows().size(), starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        EXPECT_EQ(a.runStart(static_cast<int>(i)), starts[i]) << "row " << i;
    }
}

// ---- the three examples of the nesting analysis --------------------------------------------

TEST(NestingExample, SubselectInWhere) {
    Analysis a("select a from t where b in (select c from u) and d=1");
    EXPECT_EQ(a.endOfText(), 52);
    expectRows(a, {{0, kSelect, 0, 52},
                   {9, kFrom, 0, 52},
                   {16, kWhere, 0, 52},
                   {28, kSelect, 1, 43},
                   {37, kFrom, 1, 43}});
    EXPECT_EQ(a.prepared()[43], ')');
    // "The governing clause of position 44 (the space after ")") is row 2".
    EXPECT_EQ(a.governingClause(44), 2);
    // "The run start of row 4 is row 3."
    EXPECT_EQ(a.runStart(4), 3);
    expectRunStarts(a, {0, 0, 0, 3, 3});
    expectGoverning(a, {{0, 0}, {9, 1}, {16, 2}, {28, 3}, {37, 4}, {44, 2}});
}

TEST(NestingExample, SubselectInWhereScopeEndIsComputedAfresh) {
    Analysis a("select a from t where b in (select c from u) and d=1");
    // The query looks only at the text around the row: the from of the
    // sub-select is not written after "(", so its own scope end is the end
    // of text, while its row stores the scope end of its select (43).
    EXPECT_EQ(a.scopeEnd(0), 52);
    EXPECT_EQ(a.scopeEnd(1), 52);
    EXPECT_EQ(a.scopeEnd(2), 52);
    EXPECT_EQ(a.scopeEnd(3), 43);
    EXPECT_EQ(a.scopeEnd(4), 52);
    EXPECT_EQ(a.rows()[4].scopeEnd, 43);
}

TEST(NestingExample, SubselectInWhereNextRow) {
    Analysis a("select a from t where b in (select c from u) and d=1");
    EXPECT_EQ(a.nextRow(0), 1);  // strictly after
    EXPECT_EQ(a.nextRow(8), 1);
    EXPECT_EQ(a.nextRow(9), 2);
    EXPECT_EQ(a.nextRow(27), 3);
    EXPECT_EQ(a.nextRow(28), 4);
    EXPECT_EQ(a.nextRow(37), -1);
    EXPECT_EQ(a.nextRow(44), -1);
}

TEST(NestingExample, InsertSelect) {
    Analysis a("insert into t select a from u where x=1");
    EXPECT_EQ(a.endOfText(), 39);
    expectRows(
        a, {{0, kInsert, -1, -1}, {14, kSelect, 1, 39}, {23, kFrom, 1, 39}, {30, kWhere, 1, 39}});
    // "the run start of rows 2 and 3 is row 1"
    expectRunStarts(a, {0, 1, 1, 1});
    expectGoverning(a, {{0, 0}, {14, 1}, {23, 2}, {30, 3}});
    EXPECT_EQ(a.scopeEnd(1), 39);
}

TEST(NestingExample, Union) {
    Analysis a("select a from t union select b from u");
    EXPECT_EQ(a.endOfText(), 37);
    expectRows(a, {{0, kSelect, 0, 37},
                   {9, kFrom, 0, 37},
                   {16, kUnion, 0, 37},
                   {22, kSelect, 1, 37},
                   {31, kFrom, 1, 37}});
    // "all five rows have scope end 37, so the run start of every row is row 0"
    expectRunStarts(a, {0, 0, 0, 0, 0});
    expectGoverning(a, {{0, 0}, {9, 1}, {16, 2}, {22, 3}, {31, 4}});
}

// ---- edge cases of the nesting analysis ---------------------------------------------------------

TEST(NestingEdge, UnionOfParenthesisedSelects) {
    Analysis a("(select a from b) union (select c from d)");
    EXPECT_EQ(a.endOfText(), 41);
    // First select depth 0, scope end at its ")"; union outside every scope;
    // the second select depth 1 because a key word came before it.
    expectRows(a, {{1, kSelect, 0, 16},
                   {10, kFrom, 0, 16},
                   {18, kUnion, -1, -1},
                   {25, kSelect, 1, 40},
                   {34, kFrom, 1, 40}});
    expectRunStarts(a, {0, 0, 2, 3, 3});
    expectGoverning(a, {{0, -1}, {1, 0}, {10, 1}, {18, 2}, {25, 3}, {34, 4}});
}

TEST(NestingEdge, WhitespaceBetweenParenAndSelect) {
    // The run with line breaks is one space by then.
    const std::string s = "select a from t where b in (\t\n\r select c from u) and d=1";
    Analysis a(s);
    EXPECT_EQ(a.prepared(), "select a from t where b in ( select c from u) and d=1");
    expectRows(a, {{0, kSelect, 0, 53},
                   {9, kFrom, 0, 53},
                   {16, kWhere, 0, 53},
                   {29, kSelect, 1, 44},
                   {38, kFrom, 1, 44}});
}

TEST(NestingEdge, OtherCharacterBetweenParenAndSelect) {
    Analysis a("select a from t where b in (x select c from u) and d=1");
    expectRows(a, {{0, kSelect, 0, 54},
                   {9, kFrom, 0, 54},
                   {16, kWhere, 0, 54},
                   {30, kSelect, 1, 54},
                   {39, kFrom, 1, 54}});
    // The inner rows share the enclosing scope end, so they join its run.
    expectRunStarts(a, {0, 0, 0, 0, 0});
}

TEST(NestingEdge, ParenInsideLiteralDoesNotClose) {
    const std::string s = "select a from t where b in (select c from u where d=')') and e=1";
    Analysis a(s);
    const int end = static_cast<int>(s.find(") and"));
    ASSERT_EQ(end, 55);
    expectRows(a, {{0, kSelect, 0, 64},
                   {9, kFrom, 0, 64},
                   {16, kWhere, 0, 64},
                   {28, kSelect, 1, end},
                   {37, kFrom, 1, end},
                   {44, kWhere, 1, end}});
    EXPECT_TRUE(a.insideLiteral(53));   // the ")" between the apostrophes
    EXPECT_FALSE(a.insideLiteral(55));  // the closing parenthesis
    expectGoverning(a, {{0, 0}, {9, 1}, {16, 2}, {28, 3}, {37, 4}, {44, 5}, {56, 2}});
}

TEST(NestingEdge, UnbalancedSubselectJoinsEnclosingRun) {
    Analysis a("select a from t where b in (select c from u and e=1");
    EXPECT_EQ(a.endOfText(), 51);
    expectRows(a, {{0, kSelect, 0, 51},
                   {9, kFrom, 0, 51},
                   {16, kWhere, 0, 51},
                   {28, kSelect, 1, 51},
                   {37, kFrom, 1, 51}});
    EXPECT_EQ(a.scopeEnd(3), 51);
    expectRunStarts(a, {0, 0, 0, 0, 0});
}

TEST(NestingEdge, NestedSubselects) {
    // the formatting loop: "after the inner block closes, the current clause is the middle
    // block's where clause; the following " and " is governed by the outer
    // where clause".
    Analysis a("select a from t where b in (select c from u where d in (select e from v)) and f=3");
    EXPECT_EQ(a.endOfText(), 81);
    expectRows(a, {{0, kSelect, 0, 81},
                   {9, kFrom, 0, 81},
                   {16, kWhere, 0, 81},
                   {28, kSelect, 1, 72},
                   {37, kFrom, 1, 72},
                   {44, kWhere, 1, 72},
                   {56, kSelect, 2, 71},
                   {65, kFrom, 2, 71}});
    expectRunStarts(a, {0, 0, 0, 3, 3, 3, 6, 6});
    expectGoverning(
        a,
        {{0, 0}, {9, 1}, {16, 2}, {28, 3}, {37, 4}, {44, 5}, {56, 6}, {65, 7}, {72, 5}, {73, 2}});
}

TEST(NestingEdge, GoverningClauseReadsTheFreshScopeEndOfTheRunStart) {
    // Issue 2: the query computes the scope end of the run start afresh
    // (step 2), not the one stored in the rows. The where after the closed
    // innermost sub-select starts its own run; its fresh scope end is the end
    // of text, so positions after the middle sub-select's ")" (69) stay
    // governed by it.
    Analysis a("select a from t where b in (select c from (select d from e) where f=1) and g=1");
    EXPECT_EQ(a.endOfText(), 78);
    expectRows(a, {{0, kSelect, 0, 78},
                   {9, kFrom, 0, 78},
                   {16, kWhere, 0, 78},
                   {28, kSelect, 1, 69},
                   {37, kFrom, 1, 69},
                   {43, kSelect, 2, 58},
                   {52, kFrom, 2, 58},
                   {60, kWhere, 1, 69}});
    expectRunStarts(a, {0, 0, 0, 3, 3, 5, 5, 7});
    EXPECT_EQ(a.scopeEnd(7), 78);
    EXPECT_EQ(a.scopeEnd(3), 69);
    EXPECT_EQ(a.scopeEnd(5), 58);
    expectGoverning(
        a, {{0, 0}, {9, 1}, {16, 2}, {28, 3}, {37, 4}, {43, 5}, {52, 6}, {59, 4}, {60, 7}});
}

TEST(NestingEdge, SelectAfterInsertTextHasDepthOne) {
    // Only a row that is not a select sets the flag of the top-level walk.
    Analysis a("select a from t where b=1");
    EXPECT_EQ(a.rows()[0].depth, 0);
    Analysis b("insert into t select a from u");
    EXPECT_EQ(b.rows()[1].depth, 1);
}

// ---- preparation as the analysis shows it --------------------------------------------

TEST(PrepareInspect, PreparationTrimsAndRemovesLineBreaks) {
    Analysis a("select a \r\nfrom b  ");
    EXPECT_EQ(a.prepared(), "select a from b");
    EXPECT_EQ(a.endOfText(), 15);
    Analysis b("select a\r\r\n\nfrom t");
    EXPECT_EQ(b.prepared(), "select a from t");
    Analysis c("   ");
    EXPECT_EQ(c.prepared(), " ");
    Analysis d("");
    EXPECT_EQ(d.prepared(), "");
    EXPECT_EQ(d.endOfText(), 0);
    Analysis e("select a from t  \r\n  ");
    EXPECT_EQ(e.prepared(), "select a from t");
}

TEST(PrepareInspect, PreparedCopyKeepsLetterCase) {
    Analysis a("SELECT A FROM T WHERE B = 'X AND Y' AND C = 1");
    EXPECT_EQ(a.prepared(), "SELECT A FROM T WHERE B = 'X AND Y' AND C = 1");
    expectRows(a, {{0, kSelect, 0, 45}, {9, kFrom, 0, 45}, {16, kWhere, 0, 45}});
}

TEST(PrepareInspect, BothQuotesBelongToTheirLiteral) {
    const std::string s = "select a from t where b='it''s' and c=1";
    Analysis a(s);
    const int open = static_cast<int>(s.find('\''));
    const int close = static_cast<int>(s.rfind('\''));
    ASSERT_EQ(close - open, 6);
    EXPECT_FALSE(a.insideLiteral(open - 1));
    for (int p = open; p <= close; ++p) EXPECT_TRUE(a.insideLiteral(p)) << p;
    EXPECT_FALSE(a.insideLiteral(close + 1));
}

TEST(PrepareInspect, UnclosedLiteralProtectsNothing) {
    Analysis a("select 'a, b from t");
    for (int p = 0; p < a.endOfText(); ++p) EXPECT_FALSE(a.insideLiteral(p)) << p;
    expectRows(a, {{0, kSelect, 0, 19}, {13, kFrom, 0, 19}});
}

TEST(PrepareInspect, DoubleQuotesAndApostrophesDoNotCloseEachOther) {
    const std::string s = "select \"it's\", 'say \"x\"' from t";
    Analysis a(s);
    for (int p = 7; p <= 12; ++p) EXPECT_TRUE(a.insideLiteral(p)) << p;
    EXPECT_FALSE(a.insideLiteral(13));
    EXPECT_FALSE(a.insideLiteral(14));
    for (int p = 15; p <= 23; ++p) EXPECT_TRUE(a.insideLiteral(p)) << p;
    EXPECT_FALSE(a.insideLiteral(24));
}

TEST(PrepareInspect, DoubledDoubleQuoteStandsForItself) {
    Analysis a("select \"a\"\"b\" from t");
    for (int p = 7; p <= 12; ++p) EXPECT_TRUE(a.insideLiteral(p)) << p;
    EXPECT_FALSE(a.insideLiteral(13));
}

// ---- key-word recognition as the analysis shows it --------------------------------------------

TEST(KeywordInspect, Recognition) {
    // After a space or "(" or at the start only; the trailing space is part
    // of the text; "values" also matches inside a longer word.
    Analysis a("select a, values_x from t where c=1");
    expectRows(
        a, {{0, kSelect, 0, 35}, {10, kValues, 0, 35}, {19, kFrom, 0, 35}, {26, kWhere, 0, 35}});
    Analysis b("select*from t");
    EXPECT_TRUE(b.rows().empty());
    Analysis c("select a from t order  by a");
    ASSERT_EQ(c.rows().size(), 2u);
    // A tab alone does not separate a key word; a line break does.
    Analysis d("select a,\tfrom t,\rwhere x,\nunion y");
    ASSERT_EQ(d.rows().size(), 3u);
    Analysis e("select a from t where x='select ' and y=1");
    ASSERT_EQ(e.rows().size(), 3u);
}

TEST(KeywordInspect, AllThirteenKinds) {
    Analysis a("select a from t where b=1 group by c having d=1 union select e from f order by g");
    std::vector<int> kinds;
    for (const RowInfo &r : a.rows()) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<int>{kSelect, kFrom, kWhere, kGroupBy, kHaving, kUnion, kSelect,
                                       kFrom, kOrderBy}));
    Analysis b("insert into t values (1) update t set a=1 delete from t create table t");
    kinds.clear();
    for (const RowInfo &r : b.rows()) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<int>{kInsert, kValues, kUpdate, kSet, kDelete, kFrom, kCreate}));
}

TEST(KeywordInspect, TheEleventhSelectIsPlainText) {
    std::string s = "select 1";
    for (int i = 2; i <= 11; ++i) s += " union select " + std::to_string(i);
    Analysis a(s);
    int selects = 0, unions = 0;
    for (const RowInfo &r : a.rows()) {
        selects += r.kind == kSelect;
        unions += r.kind == kUnion;
    }
    EXPECT_EQ(selects, 10);
    EXPECT_EQ(unions, 10);
    EXPECT_EQ(a.rows().back().kind, kUnion);
    EXPECT_EQ(a.rows().back().position, static_cast<int>(s.rfind("union")));
}

TEST(KeywordInspect, OccurrencesThatDoNotCountTakeNoSlot) {
    std::string s = "select a,xselect b,'select c' ";
    for (int i = 2; i <= 10; ++i) s += " union select " + std::to_string(i);
    Analysis a(s);
    int selects = 0;
    for (const RowInfo &r : a.rows()) selects += r.kind == kSelect;
    EXPECT_EQ(selects, 10);
}

}  // namespace
}  // namespace orvalt::test
