// The formatting loop: walks from the first key word and decides where a
// line break goes and how many spaces follow it.
#include <algorithm>
#include <cassert>
#include <limits>

#include "engine.h"

namespace orvalt::detail {

namespace {

// Row fields, read through these so that kNoRow has neutral values.
struct Rows {
    const Table<Row> &rows;
    int depth(RowIndex r) const { return r == kNoRow ? -1 : rows[r].depth; }
    Pos pos(RowIndex r) const { return r == kNoRow ? kNone : rows[r].pos; }
    int length(RowIndex r) const { return r == kNoRow ? 0 : keywordLength(rows[r].kind); }
    int indent(RowIndex r) const { return r == kNoRow ? 0 : rows[r].indent; }
    RowIndex runStart(RowIndex r) const { return r == kNoRow ? r : rows[r].runStart; }
    bool breaksAtComma(RowIndex r) const {
        return r == kNoRow || keyword(rows[r].kind).breaksAtComma;
    }
};

// The first token at or after `from`, from a list that the loop only ever
// reads forward.
struct TokenCursor {
    const Table<Pos> &tokens;
    std::size_t next = 0;
    Pos find(Pos from) {
        while (next < tokens.size() && tokens[next] < from) ++next;
        return next < tokens.size() ? tokens[next] : kNone;
    }
};

// The row at or before a position, found from the one found last: the
// positions asked about mostly lie in the same gap between rows or the next.
class RowFinder {
  public:
    explicit RowFinder(const Table<Row> &rows) : rows_(rows) { settle(kNoRow); }
    RowIndex find(Pos p) {
        if (p < lo_ || p >= hi_) settle(p >= hi_ && (next(row_ + 1) > p) ? row_ + 1 : search(p));
        return row_;
    }

    // The clause that governs p, as governingClause. Between two rows the
    // answer changes only where p passes the end of the sub-select of the
    // clause found, so it is kept for the positions from p up to there.
    RowIndex governing(const Call &c, Pos p) {
        if (p < governsFrom_ || p > governsTo_) {
            governs_ = governingClauseFrom(c, find(p), p);
            governsFrom_ = p;
            governsTo_ = hi_ - 1;
            if (governs_ != kNoRow && rows_[governs_].depth > 0)
                governsTo_ = std::min(governsTo_, rows_[rows_[governs_].runStart].freshScopeEnd);
        }
        assert(governs_ == governingClause(c, p));
        return governs_;
    }

  private:
    Pos next(RowIndex i) const {
        return i + 1 < static_cast<int>(rows_.size()) ? rows_[i + 1].pos : kEndless;
    }
    RowIndex search(Pos p) const {
        const auto after = std::upper_bound(rows_.begin(), rows_.end(), p,
                                            [](Pos q, const Row &r) { return q < r.pos; });
        return static_cast<int>(after - rows_.begin()) - 1;
    }
    void settle(RowIndex row) {
        row_ = row;
        lo_ = row == kNoRow ? std::numeric_limits<Pos>::min() : rows_[row].pos;
        hi_ = next(row);
    }
    static constexpr Pos kEndless = std::numeric_limits<Pos>::max();

    const Table<Row> &rows_;
    RowIndex row_ = kNoRow;
    Pos lo_ = 0;  // rows_[row_].pos
    Pos hi_ = 0;  // rows_[row_ + 1].pos
    RowIndex governs_ = kNoRow;
    Pos governsFrom_ = 1;  // governs_ answers for [governsFrom_, governsTo_]
    Pos governsTo_ = 0;
};

class Loop {
  public:
    explicit Loop(Call &c) : c_(c), rows_{c.rows}, commas_{c.commas}, connectives_{c.connectives} {}

    LoopResult run() {
        Pos cursor = c_.rows[0].pos;
        Pos previous = cursor - 1;
        RowIndex clause = 0;
        for (;;) {
            if (!(previous < cursor)) return LoopResult::kNoProgress;
            previous = cursor;

            const Pos separator =
                rows_.breaksAtComma(clause) ? commas_.find(cursor) : connectives_.find(cursor);
            const RowIndex ahead = nextRow(cursor);
            if (separator != kNone) {
                const Pos token = separator + 1;
                // A token starts a line only in its own clause and only
                // before the next key word.
                if (governing(token, atToken_) == clause &&
                    (ahead == kNoRow || rows_.pos(ahead) >= token)) {
                    if (!insertBreak(cursor, token)) return LoopResult::kFinished;
                    clause = governing(cursor);
                    continue;
                }
            }
            if (rows_.depth(clause) > 0) {
                const Pos scopeEnd = c_.rows[rows_.runStart(clause)].freshScopeEnd;
                const RowIndex after = clause + 1;
                if (after >= static_cast<int>(c_.rows.size()) || c_.rows[after].pos > scopeEnd) {
                    // The sub-select is finished: go on past its ")".
                    if (scopeEnd == c_.end) return LoopResult::kFinished;
                    cursor = scopeEnd + 1;
                    clause = governing(cursor);
                    continue;
                }
            }
            if (ahead == kNoRow) return LoopResult::kFinished;
            if (!insertBreak(cursor, rows_.pos(ahead))) return LoopResult::kFinished;
            clause = governing(cursor);
        }
    }

  private:
    RowIndex nextRow(Pos q) {
        const int i = atCursor_.find(q) + 1;
        return i < static_cast<int>(c_.rows.size()) ? i : kNoRow;
    }

    // The loop asks about the same position twice in a row (the token it
    // takes, then the break there, then the cursor that moved to it), once
    // through each finder: the last answer is kept.
    RowIndex governing(Pos p) { return governing(p, atCursor_); }
    RowIndex governing(Pos p, RowFinder &finder) {
        if (p != lastAsked_) {
            lastAsked_ = p;
            lastAnswer_ = finder.governing(c_, p);
        }
        return lastAnswer_;
    }

    // Moves the cursor to p and records a break there. When the break table
    // is full the loop ends as if nothing followed.
    bool insertBreak(Pos &cursor, Pos p) {
        if (static_cast<int>(c_.breaks.size()) >= kMaxBreaks) return false;
        // The cursor only moves forward, so the breaks are in text order.
        assert(c_.breaks.empty() || c_.breaks.back().at < p);
        cursor = p;
        c_.breaks.push_back(breakAt(p));
        return true;
    }

    // The break at p and its indentation; a block's first key word gets its
    // row's column recorded here, which the later key words of its block
    // line up with.
    Break breakAt(Pos p) {
        const RowIndex governor = governing(p);
        // A token break: continued items line up under the first item.
        if (p != rows_.pos(governor))
            return {p, true, rows_.length(governor) + rows_.indent(governor)};
        // A key word outside sub-selects starts in column 0.
        if (rows_.depth(governor) <= 0) return {p, true, 0};
        Row &row = c_.rows[governor];
        const RowIndex blockStart = row.runStart;
        // A later key word of a block lines up with the block's first one.
        if (blockStart != governor) {
            row.indent = c_.rows[blockStart].indent;
            return {p, true, row.indent};
        }
        // The first key word of a block stays where it is; its column is
        // estimated from the line it stands on.
        const RowIndex outer = rows_.runStart(governing(p - 1));
        const int base =
            rows_.length(outer) + rows_.indent(outer) - (rows_.depth(outer) >= 0 ? 1 : 0);
        // The previous break is the one before this new row.
        const Pos previous = c_.breaks.empty() ? 0 : c_.breaks.back().at;
        const RowIndex lineClause = governing(previous);
        const int adjust = (lineClause != kNoRow && rows_.pos(lineClause) == previous)
                               ? rows_.length(lineClause)
                               : 0;
        row.indent = base + (p - previous) - adjust;
        return {p, false, 0};
    }

    Call &c_;
    Rows rows_;
    TokenCursor commas_;
    TokenCursor connectives_;
    Pos lastAsked_ = kNone;
    RowIndex lastAnswer_ = kNoRow;
    // The loop asks about positions near its cursor, and about the token
    // it looks at next: one finder follows each.
    RowFinder atCursor_{c_.rows};
    RowFinder atToken_{c_.rows};
};

}  // namespace

LoopResult layOut(Call &c) {
    // Every break is at a token or a key word, so this bounds the table.
    c.breaks.reserve(
        std::min<std::size_t>(kMaxBreaks, c.commas.size() + c.connectives.size() + c.rows.size()));
    return Loop(c).run();
}

}  // namespace orvalt::detail
