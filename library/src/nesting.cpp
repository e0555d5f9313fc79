// Nesting analysis: the depth and scope end of every select scope, and the
// queries the formatting loop asks about positions.
//
// Scope ends are answered from precomputed tables: for every parenthesis
// outside literals, the position a level-counting scan started there would
// stop at. That gives the same answer as rescanning the text each time, in
// constant time.
#include <algorithm>
#include <cassert>

#include "engine.h"

namespace orvalt::detail {

namespace {

bool isBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// parenAnswer[k]: where a scan that starts at paren k with level 1 ends: at
// the first ")" that is not closed off by a "(" after the start, or at the
// end of text when there is none.
//
// One pass from the end: a "(" is matched by the nearest ")" after it that
// no other "(" took, which a stack of the ")" seen so far gives.
void answerParens(Call &c) {
    const char *s = c.search;
    const std::size_t n = c.parens.size();
    c.parenAnswer.assign(n, c.end);
    Table<std::size_t> closes(c.memory);  // unmatched ")" after k, nearest on top
    closes.reserve(n);
    for (std::size_t k = n; k-- > 0;) {
        if (s[c.parens[k]] == ')') {
            c.parenAnswer[k] = c.parens[k];
            closes.push_back(k);
        } else if (!closes.empty()) {
            const std::size_t match = closes.back();
            closes.pop_back();
            if (match + 1 < n) c.parenAnswer[k] = c.parenAnswer[match + 1];
        }
        // An unmatched "(" keeps the level above zero to the end.
    }
}

// Gives rows i.. depth d and returns the scope's end.
Pos openScope(Call &c, int i, int depth) {
    auto &rows = c.rows;
    const int count = static_cast<int>(rows.size());
    const Pos e = rows[i].freshScopeEnd;
    for (int j = i; j < count && rows[j].pos < e; ++j) {
        rows[j].depth = depth;
        rows[j].scopeEnd = e;
    }
    rows[i].depth = depth;
    int j = i + 1;
    while (j < count && rows[j].pos < e) {
        if (rows[j].kind != Kind::kSelect) {
            ++j;
            continue;
        }
        const Pos inner = openScope(c, j, depth + 1);
        j = nextRow(c, inner);
        if (j == kNoRow) break;
    }
    return e;
}

}  // namespace

Pos scopeEndAt(const Call &c, Pos p) {
    const char *s = c.search;
    if (p == 0) return c.end;
    Pos q = p - 1;
    while (q > 0 && isBlank(s[q])) --q;
    if (s[q] != '(') return c.end;
    auto it = std::lower_bound(c.parens.begin(), c.parens.end(), p);
    if (it == c.parens.end()) return c.end;
    return c.parenAnswer[it - c.parens.begin()];
}

RowIndex lastRowAtOrBefore(const Call &c, Pos p) {
    const auto after = std::upper_bound(c.rows.begin(), c.rows.end(), p,
                                        [](Pos q, const Row &r) { return q < r.pos; });
    return static_cast<int>(after - c.rows.begin()) - 1;
}

RowIndex nextRow(const Call &c, Pos q) {
    const RowIndex i = lastRowAtOrBefore(c, q) + 1;
    return i < static_cast<int>(c.rows.size()) ? i : kNoRow;
}

RowIndex governingClause(const Call &c, Pos p) {
    return governingClauseFrom(c, lastRowAtOrBefore(c, p), p);
}

RowIndex governingClauseFrom(const Call &c, RowIndex last, Pos p) {
    RowIndex i = last;
    while (i != kNoRow && c.rows[i].depth > 0) {
        const int s = c.rows[i].runStart;
        // Still inside the sub-select this row belongs to?
        if (c.rows[s].freshScopeEnd >= p) break;
        i = s - 1;  // past its end: the clause that stood before it governs
    }
    return i;
}

void analyseNesting(Call &c) {
    // Every query below searches the rows and the parentheses by position.
    assert(std::is_sorted(c.rows.begin(), c.rows.end(),
                          [](const Row &a, const Row &b) { return a.pos < b.pos; }));
    assert(std::is_sorted(c.parens.begin(), c.parens.end()));
    answerParens(c);
    auto &rows = c.rows;
    const int count = static_cast<int>(rows.size());
    for (auto &r : rows) r.freshScopeEnd = scopeEndAt(c, r.pos);

    // Top level: a select opens a scope at depth 0 only when no other key
    // word came before it.
    int flag = 0;
    int i = 0;
    while (i >= 0 && i < count) {
        if (rows[i].kind != Kind::kSelect) {
            flag = 1;
            ++i;
            continue;
        }
        const Pos e = openScope(c, i, flag);
        i = nextRow(c, e);
    }

    // A run is a block of consecutive rows that share their stored scope end
    // (rows without one count as sharing), so it never reaches back across
    // a sub-select.
    for (int j = 0; j < count; ++j) {
        rows[j].runStart =
            (j > 0 && rows[j - 1].scopeEnd == rows[j].scopeEnd) ? rows[j - 1].runStart : j;
    }
}

}  // namespace orvalt::detail
