// Structure: one pass over the tokens with an explicit stack of frames (a
// block, a group, a CASE, a statement prefix, a column list), so that no
// depth of nesting reaches the machine's stack. Which word starts a clause,
// which clause breaks its items and where a group may break are tables.
#include "modern/structure.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "dialect.h"

namespace orvalt::detail::modern {

namespace {

enum class Clause : std::uint8_t {
    kNone,
    kWith,
    kSelect,
    kInto,
    kFrom,
    kWhere,
    kGroupBy,
    kHaving,
    kWindow,
    kQualify,
    kOrderBy,
    kLimit,
    kOffset,
    kFetch,
    kFor,
    kSetOperation,
    kInsertInto,
    kValues,
    kUpdate,
    kSet,
    kDeleteFrom,
    kUsing,
    kReturning,
    kOnConflict,
    kMergeInto,
    kWhen,
    kMergeAction,
    kCount,
};

// What a clause does with its items.
enum class Items : std::uint8_t {
    kList,        // a comma at the clause's depth ends the line
    kConditions,  // and / or at the clause's depth start lines
    kLine,        // the items stay on the clause's line
    kOwnLine,     // the key words stand alone (set operations)
};

struct ClauseRule {
    Items items;
    bool alignItems;  // items after the first start under it
    bool joins;       // joins and their ON conditions (a FROM-like clause)
};

constexpr auto kClauseRules = [] {
    std::array<ClauseRule, static_cast<std::size_t>(Clause::kCount)> r{};
    auto set = [&r](Clause c, Items items, bool align, bool joins) {
        r[static_cast<std::size_t>(c)] = {items, align, joins};
    };
    set(Clause::kNone, Items::kLine, false, false);
    set(Clause::kWith, Items::kList, false, false);
    set(Clause::kSelect, Items::kList, true, false);
    set(Clause::kInto, Items::kList, true, false);
    set(Clause::kFrom, Items::kList, true, true);
    set(Clause::kWhere, Items::kConditions, true, false);
    set(Clause::kGroupBy, Items::kList, true, false);
    set(Clause::kHaving, Items::kConditions, true, false);
    set(Clause::kWindow, Items::kList, true, false);
    set(Clause::kQualify, Items::kConditions, true, false);
    set(Clause::kOrderBy, Items::kList, true, false);
    set(Clause::kLimit, Items::kLine, false, false);
    set(Clause::kOffset, Items::kLine, false, false);
    set(Clause::kFetch, Items::kLine, false, false);
    set(Clause::kFor, Items::kLine, false, false);
    set(Clause::kSetOperation, Items::kOwnLine, false, false);
    set(Clause::kInsertInto, Items::kList, true, false);
    set(Clause::kValues, Items::kList, true, false);
    set(Clause::kUpdate, Items::kList, true, false);
    set(Clause::kSet, Items::kList, true, false);
    set(Clause::kDeleteFrom, Items::kList, true, false);
    set(Clause::kUsing, Items::kList, true, true);
    set(Clause::kReturning, Items::kList, true, false);
    set(Clause::kOnConflict, Items::kLine, false, false);
    set(Clause::kMergeInto, Items::kList, true, false);
    set(Clause::kWhen, Items::kLine, false, false);
    set(Clause::kMergeAction, Items::kLine, false, false);
    return r;
}();

const ClauseRule &ruleOf(Clause c) {
    return kClauseRules[static_cast<std::size_t>(c)];
}

// Words that, at a block's own depth, start a clause of one or two words
// (the second one named here). Which ones apply where is decided in
// matchClause, from the block's state.
struct ClauseWord {
    Word word;
    Word second;  // Word::kNone: a one-word key word
    Clause clause;
};
constexpr ClauseWord kClauseWords[] = {
    {Word::kSelect, Word::kNone, Clause::kSelect},
    {Word::kWith, Word::kNone, Clause::kWith},
    {Word::kFrom, Word::kNone, Clause::kFrom},
    {Word::kWhere, Word::kNone, Clause::kWhere},
    {Word::kGroup, Word::kBy, Clause::kGroupBy},
    {Word::kHaving, Word::kNone, Clause::kHaving},
    {Word::kWindow, Word::kNone, Clause::kWindow},
    {Word::kQualify, Word::kNone, Clause::kQualify},
    {Word::kOrder, Word::kBy, Clause::kOrderBy},
    {Word::kLimit, Word::kNone, Clause::kLimit},
    {Word::kOffset, Word::kNone, Clause::kOffset},
    {Word::kFetch, Word::kNone, Clause::kFetch},
    {Word::kFor, Word::kNone, Clause::kFor},
    {Word::kInto, Word::kNone, Clause::kInto},
    {Word::kUnion, Word::kNone, Clause::kSetOperation},
    {Word::kIntersect, Word::kNone, Clause::kSetOperation},
    {Word::kExcept, Word::kNone, Clause::kSetOperation},
    {Word::kMinus, Word::kNone, Clause::kSetOperation},
    {Word::kInsert, Word::kInto, Clause::kInsertInto},
    {Word::kValues, Word::kNone, Clause::kValues},
    {Word::kUpdate, Word::kNone, Clause::kUpdate},
    {Word::kSet, Word::kNone, Clause::kSet},
    {Word::kDelete, Word::kFrom, Clause::kDeleteFrom},
    {Word::kUsing, Word::kNone, Clause::kUsing},
    {Word::kReturning, Word::kNone, Clause::kReturning},
    {Word::kOn, Word::kConflict, Clause::kOnConflict},
    {Word::kMerge, Word::kInto, Clause::kMergeInto},
    {Word::kWhen, Word::kNone, Clause::kWhen},
};

// For each word, its row in kClauseWords plus one, or 0.
inline constexpr auto kClauseWordOf = [] {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < std::size(kClauseWords); ++i)
        t[static_cast<std::size_t>(kClauseWords[i].word)] = static_cast<std::uint8_t>(i + 1);
    return t;
}();

// Words that may start a join, and the ones that may follow them in it.
constexpr bool startsJoin(Word w) {
    switch (w) {
        case Word::kJoin:
        case Word::kStraightJoin:
        case Word::kInner:
        case Word::kLeft:
        case Word::kRight:
        case Word::kFull:
        case Word::kCross:
        case Word::kNatural:
        case Word::kOuter:
            return true;
        default:
            return false;
    }
}
constexpr bool endsJoin(Word w) {
    return w == Word::kJoin || w == Word::kStraightJoin || w == Word::kApply;
}

constexpr bool startsQuery(Word w) {
    switch (w) {
        case Word::kSelect:
        case Word::kWith:
        case Word::kValues:
        case Word::kInsert:
        case Word::kUpdate:
        case Word::kDelete:
        case Word::kMerge:
            return true;
        default:
            return false;
    }
}

enum class GroupKind : std::uint8_t {
    kList,    // a call, a list, a parenthesised expression or condition
    kWindow,  // over (...) and window w as (...)
    kCase,    // case ... end: its when, else and end are the case frame's own
    kCount,
};

// Where a group may break: after its commas, before its and / or (a
// parenthesised condition), before the words named (order by and the frame
// of a window).
struct GroupRule {
    bool commas;
    bool connectives;
    std::array<Word, 4> before;
};
constexpr GroupRule kGroupRules[] = {
    {true, true, {}},
    {false, false, {Word::kOrder, Word::kRows, Word::kRange, Word::kGroups}},
    {false, false, {}},
};
static_assert(std::size(kGroupRules) == static_cast<std::size_t>(GroupKind::kCount));

const GroupRule &ruleOf(GroupKind kind) {
    return kGroupRules[static_cast<std::size_t>(kind)];
}

enum class FrameKind : std::uint8_t { kBlock, kGroup, kPrefix, kColumns };

// How a select's modifiers run before its first item.
enum class Modifier : std::uint8_t { kNone, kDistinct, kDistinctOn, kTop, kTopValue, kTies, kDone };

// What makes an item of a list group one short token: an optional sign,
// then a name (qualified or not), a number, a string or a parameter.
enum class Simple : std::uint8_t { kStart, kSign, kValue, kDot, kNo };

enum class Sep : std::uint8_t {
    kNone,   // nothing: the gap goes (next to punctuation only)
    kInput,  // one space if the text had whitespace there
    kSpace,
    kLine,
    kHard,
};

struct Frame {
    FrameKind kind;
    bool paren = false;         // a "(" opened it, and its ")" closes it
    Sep firstSep = Sep::kNone;  // kBlock: before its first token
    bool any = false;           // kBlock: a token of it has been seen
    bool cte = false;           // the body of a WITH query: its ")" stands alone
    // kBlock
    Clause clause = Clause::kNone;
    bool started = false;
    bool merge = false;
    bool itemsOpen = false;   // an kAlign of the clause's items is open
    bool condOpen = false;    // an kAlign of a join's or WHEN's condition is open
    bool actionOpen = false;  // the kIndent of a MERGE action is open
    bool firstItem = false;   // the next token is the first of the clause's items
    bool breakNext = false;   // the next token starts a line (after a list comma)
    bool between = false;     // a BETWEEN waits for its AND
    bool sawDo = false;       // ON CONFLICT ... DO
    Modifier modifier = Modifier::kNone;
    // kGroup
    GroupKind group = GroupKind::kList;
    std::uint32_t groupIndex = 0;
    bool caseSawWhen = false;
    bool allSimple = true;
    bool sawComma = false;
    Simple item = Simple::kStart;
    // kPrefix
    std::uint32_t queryAt = 0;    // the token where its query starts, or none
    std::uint32_t columnsAt = 0;  // the "(" of CREATE TABLE's columns, or none
};

constexpr std::uint32_t kNoToken = UINT32_MAX;

}  // namespace

class Builder {
  public:
    Builder(std::string_view text, const Tokens &tokens, Dialect dialect, Doc &doc, Counts &counts)
        : text_(text),
          t_(tokens),
          dialect_(dialect),
          doc_(doc),
          counts_(counts),
          frames_(doc.nodes.get_allocator().resource()),
          openGroups_(doc.nodes.get_allocator().resource()),
          pending_(doc.nodes.get_allocator().resource()),
          match_(doc.nodes.get_allocator().resource()),
          queryParen_(doc.nodes.get_allocator().resource()) {}

    // Puts the next statement's nodes (and those of the comments before it)
    // into the document in place of the last one's; the comments after the
    // last statement come last. False when nothing is left.
    bool next() {
        const std::uint32_t n = static_cast<std::uint32_t>(t_.size());
        if (done_) return false;
        doc_.nodes.clear();
        doc_.groups.clear();
        if (next_ < n) {
            next_ = statement(next_);
        } else {
            flushComments(true);
            done_ = true;
        }
        return true;
    }

  private:
    // ---- statements ----

    // Lays out the statement that starts at token i; returns where the next
    // one starts.
    std::uint32_t statement(std::uint32_t i) {
        const std::uint32_t n = static_cast<std::uint32_t>(t_.size());
        // Comments before the statement wait for its first token.
        while (i < n && isComment(t_[i].kind)) comment(i++);
        if (i == n) return n;
        if (t_[i].kind == TokenKind::kDirective) {
            lead(Sep::kHard, i, true);
            token(i);
            hard();
            return i + 1;
        }
        if (t_[i].kind == TokenKind::kEnd) {
            // An empty statement: its terminator alone.
            lead(Sep::kHard, i, true);
            token(i);
            prev_ = i;
            return i + 1;
        }
        const std::uint32_t end = statementEnd(i);  // its terminator, or the first token after it
        analyse(i, end);
        const std::uint32_t last = lastSignificant(i, end);
        ++counts_.statements;
        std::uint32_t queryAt = kNoToken, columnsAt = kNoToken;
        const bool query = isQueryStart(i);
        // A word that the client would take for its directive once a line
        // break came before it or its mark after it: the statement keeps
        // its lines, so that the client reads it as before.
        if (directiveWord_ || (!query && !prefixOf(i, end, queryAt, columnsAt))) {
            // With such a word even the terminator keeps its gap: the mark
            // brought onto the word's line would make a directive of it.
            const bool withEnd = directiveWord_ && end < n && t_[end].kind == TokenKind::kEnd;
            passThrough(i, withEnd ? end : last);
            ++counts_.unchanged;
            if (withEnd) return end + 1;
        } else {
            lead(Sep::kHard, i, true);
            if (query) {
                pushBlock(false, false);
            } else {
                Frame f{FrameKind::kPrefix};
                f.queryAt = queryAt;
                f.columnsAt = columnsAt;
                frames_.push_back(f);
            }
            for (std::uint32_t k = i; k <= last && k < end; ++k) {
                if (isComment(t_[k].kind)) {
                    comment(k);
                    continue;
                }
                dispatch(k);
                prev_ = k;
            }
            closeAll();
        }
        std::uint32_t k = last + 1;
        // Comments between the last token and the terminator.
        for (; k < end; ++k) comment(k);
        if (end < n && t_[end].kind == TokenKind::kEnd) {
            // A ";" joins the statement; the mysql client's own delimiter
            // may be a word, which must stay apart from the one before it.
            const bool semicolon = t_[end].end - t_[end].begin == 1 && text_[t_[end].begin] == ';';
            lead(semicolon ? Sep::kNone : Sep::kInput, end, false);
            token(end);
            prev_ = end;
            return end + 1;
        }
        return end;
    }

    // The terminator of the statement that starts at i (a ";" or the
    // client's own delimiter, or a directive), or the token count. A ";"
    // inside BEGIN ATOMIC ... END, or inside the body of a routine in the
    // dialects whose routines hold statements, ends none.
    std::uint32_t statementEnd(std::uint32_t i) const {
        const std::uint32_t n = static_cast<std::uint32_t>(t_.size());
        const bool routines = formsOf(dialect_).routineBodies && t_[i].word == Word::kCreate;
        int depth = 0;
        for (std::uint32_t k = i; k < n; ++k) {
            const Token &t = t_[k];
            if (t.kind == TokenKind::kDirective) return k;
            if (t.kind == TokenKind::kEnd && depth == 0) return k;
            if (t.kind != TokenKind::kWord) continue;
            switch (t.word) {
                case Word::kBegin: {
                    const Word next = wordAfter(k);
                    if (next == Word::kAtomic ||
                        (routines && next != Word::kTran && next != Word::kTransaction &&
                         next != Word::kWork && t_[nextSignificant(k)].kind != TokenKind::kEnd))
                        ++depth;
                    break;
                }
                case Word::kCase:
                    if (depth > 0) ++depth;
                    break;
                case Word::kEnd: {
                    if (depth == 0) break;
                    const Word next = wordAfter(k);
                    if (next != Word::kIf && next != Word::kLoop && next != Word::kWhile &&
                        next != Word::kRepeat)
                        --depth;
                    break;
                }
                default:
                    break;
            }
        }
        return n;
    }

    // Matching parentheses and which "(" opens a query, for [i, end).
    void analyse(std::uint32_t i, std::uint32_t end) {
        // Per statement, so that these tables hold one statement's tokens.
        base_ = i;
        match_.assign(end - i + 1, kNoToken);
        queryParen_.assign(end - i + 1, 0);
        std::pmr::vector<std::uint32_t> &open = scratch_;
        open.clear();
        directiveWord_ = false;
        for (std::uint32_t k = i; k < end; ++k) {
            directiveWord_ = directiveWord_ || t_[k].directiveLike;
            if (t_[k].kind == TokenKind::kOpen) {
                open.push_back(k);
            } else if (t_[k].kind == TokenKind::kClose && !open.empty()) {
                match_[open.back() - base_] = k;
                match_[k - base_] = open.back();
                open.pop_back();
            }
        }
        // Backwards, so that "((select" knows its query in one step.
        for (std::uint32_t k = end; k-- > i;) {
            if (t_[k].kind != TokenKind::kOpen) continue;
            const std::uint32_t next = nextSignificant(k);
            if (next >= end) continue;
            if (t_[next].kind == TokenKind::kOpen) {
                queryParen_[k - base_] = queryParen_[next - base_];
            } else {
                queryParen_[k - base_] =
                    t_[next].kind == TokenKind::kWord && startsQuery(t_[next].word);
            }
        }
    }

    // Token k of the statement being laid out.
    bool isQueryParen(std::uint32_t k) const {
        return k - base_ < queryParen_.size() && queryParen_[k - base_];
    }
    std::uint32_t matchOf(std::uint32_t k) const {
        return k - base_ < match_.size() ? match_[k - base_] : kNoToken;
    }

    std::uint32_t lastSignificant(std::uint32_t i, std::uint32_t end) const {
        std::uint32_t last = i;
        for (std::uint32_t k = i; k < end; ++k)
            if (!isComment(t_[k].kind)) last = k;
        return last;
    }

    bool isQueryStart(std::uint32_t i) const {
        const Token &t = t_[i];
        if (t.kind == TokenKind::kOpen) return isQueryParen(i);
        return t.kind == TokenKind::kWord && startsQuery(t.word);
    }

    // Statement prefixes: EXPLAIN, PREPARE ... AS, DECLARE ... FOR, CREATE
    // VIEW ... AS, CREATE TABLE ... AS, and CREATE TABLE's column list, COPY.
    bool prefixOf(std::uint32_t i, std::uint32_t end, std::uint32_t &queryAt,
                  std::uint32_t &columnsAt) const {
        const Word w = t_[i].kind == TokenKind::kWord ? t_[i].word : Word::kNone;
        switch (w) {
            case Word::kExplain:
                queryAt = findQuery(i, end, Word::kNone);
                return queryAt != kNoToken;
            case Word::kPrepare:
                queryAt = findQuery(i, end, Word::kAs);
                return queryAt != kNoToken;
            case Word::kDeclare:
                queryAt = findQuery(i, end, Word::kFor);
                return queryAt != kNoToken;
            case Word::kCopy:
                queryAt = kNoToken;
                return true;
            case Word::kCreate:
                break;
            default:
                return false;
        }
        // CREATE [OR REPLACE] [TEMP ...] VIEW | TABLE: the word comes soon.
        std::uint32_t k = i;
        Word what = Word::kNone;
        for (int seen = 0; seen < 6 && k < end; ++seen) {
            k = nextSignificant(k);
            if (k >= end || t_[k].kind != TokenKind::kWord) return false;
            if (t_[k].word == Word::kView || t_[k].word == Word::kTable) {
                what = t_[k].word;
                break;
            }
        }
        if (what == Word::kNone) return false;
        queryAt = findQuery(k, end, Word::kAs);
        if (what == Word::kView) return queryAt != kNoToken;
        if (queryAt != kNoToken) return true;
        for (std::uint32_t p = k; p < end; p = nextSignificant(p)) {
            if (t_[p].kind == TokenKind::kOpen) {
                if (isQueryParen(p)) return false;
                columnsAt = p;
                return true;
            }
        }
        return false;
    }

    // The first query at the statement's own depth after `after` (any
    // place when kNone), or kNoToken.
    std::uint32_t findQuery(std::uint32_t i, std::uint32_t end, Word after) const {
        bool ready = after == Word::kNone;
        for (std::uint32_t k = nextSignificant(i); k < end; k = nextSignificant(k)) {
            const Token &t = t_[k];
            if (ready && isQueryStart(k)) return k;
            if (t.kind == TokenKind::kWord && t.word == after) ready = true;
            if (t.kind == TokenKind::kOpen && matchOf(k) != kNoToken) k = matchOf(k);
        }
        return kNoToken;
    }

    // Other statements come out as they were: their tokens with the
    // whitespace between them, only its line ends in the text's style.
    void passThrough(std::uint32_t i, std::uint32_t last) {
        lead(Sep::kHard, i, true);
        token(i);
        for (std::uint32_t k = i + 1; k <= last; ++k) {
            doc_.nodes.push_back({Op::kGap, k});
            token(k);
        }
        prev_ = last;
    }

    // ---- comments ----

    void comment(std::uint32_t k) {
        const Token &c = t_[k];
        if (pending_.empty() && c.breaks == 0 && wrote_) {
            // After a token on its line: it stays there.
            if (c.space) node(Op::kSpace);
            token(k);
            if (c.kind == TokenKind::kLineComment) {
                hard();
                afterLineComment_ = true;
            } else if (c.multiline) {
                breakGroup();
            }
            return;
        }
        pending_.push_back(k);
    }

    // Writes the comments that wait for the next token, each that began a
    // line on a line of its own.
    void flushComments(bool blankLines) {
        if (pending_.empty()) return;
        for (const std::uint32_t k : pending_) {
            const Token &c = t_[k];
            if (c.breaks > 0 || !wrote_) {
                if (blankLines && c.breaks > 1) node(Op::kBlankLine);
                hard();
            } else if (c.space) {
                node(Op::kSpace);
            }
            token(k);
            if (c.kind == TokenKind::kLineComment) hard();
        }
        pending_.clear();
        hard();
        afterLineComment_ = false;
    }

    // ---- what goes before a token ----

    // A statement right after the client's own mark, with no whitespace
    // between: the mark was found inside a word, and a line break after it
    // could make a line the client reads as its command ("delimit" and the
    // mark "er").
    bool gluedToMark(std::uint32_t k) const {
        if (k == 0 || t_[k].space || t_[k - 1].kind != TokenKind::kEnd) return false;
        const Token &mark = t_[k - 1];
        return !(mark.end - mark.begin == 1 && text_[mark.begin] == ';');
    }

    void lead(Sep sep, std::uint32_t k, bool statementStart) {
        const Token &t = t_[k];
        // Two string constants keep the line break between them.
        if (t.kind == TokenKind::kString && prev_ != kNoToken &&
            t_[prev_].kind == TokenKind::kString && prevBreaks(k))
            sep = Sep::kHard;
        if (statementStart && wrote_) sep = gluedToMark(k) ? Sep::kNone : Sep::kHard;
        // Comments on lines of their own come first: the space the text had
        // before the token would stand before a line end.
        if (sep == Sep::kInput && !pending_.empty()) sep = Sep::kNone;
        // A gap is removed next to punctuation only, never after a comment.
        if (sep == Sep::kNone && afterComment_ && t.space) sep = Sep::kInput;
        // A dialect whose "--" needs a blank after it to start a comment
        // reads "--" at a line's end as one: nothing goes after such "--".
        if (prev_ != kNoToken && endsInDashes(prev_)) sep = Sep::kNone;
        switch (sep) {
            case Sep::kNone:
                break;
            case Sep::kInput:
                if (t.space) node(Op::kSpace);
                break;
            case Sep::kSpace:
                node(Op::kSpace);
                break;
            case Sep::kLine:
                node(Op::kLine);
                break;
            case Sep::kHard:
                hard();
                break;
        }
        if (alignNext_) {
            node(Op::kAlign);
            alignNext_ = false;
        }
        if (!pending_.empty()) {
            hard();
            flushComments(statementStart);
        }
        if (statementStart && wrote_ && t.breaks > 1) node(Op::kBlankLine);
        afterLineComment_ = false;
    }

    bool endsInDashes(std::uint32_t k) const {
        const Token &t = t_[k];
        return formsOf(dialect_).dashNeedsBlank && t.kind == TokenKind::kOperator &&
               t.end - t.begin >= 2 && text_[t.end - 1] == '-' && text_[t.end - 2] == '-' &&
               k + 1 < t_.size() && t_[k + 1].begin == t.end;
    }

    // Whether the next token comes right after a -- comment.
    bool followsLineComment() const {
        if (!pending_.empty()) return t_[pending_.back()].kind == TokenKind::kLineComment;
        return afterLineComment_;
    }

    // Whether the whitespace (and comments) between the previous token and
    // token k held a line break.
    bool prevBreaks(std::uint32_t k) const {
        for (std::uint32_t j = prev_ + 1; j <= k; ++j)
            if (t_[j].breaks > 0 || t_[j - 1].kind == TokenKind::kLineComment) return true;
        return false;
    }

    // ---- nodes ----

    void node(Op op, std::uint32_t a = 0) { doc_.nodes.push_back({op, a}); }
    void token(std::uint32_t k) {
        afterComment_ = isComment(t_[k].kind);
        // A space right before a token is a flag of the token's node.
        if (!doc_.nodes.empty() && doc_.nodes.back().op == Op::kSpace) {
            doc_.nodes.back() = {Op::kToken, k, true};
        } else {
            node(Op::kToken, k);
        }
        wrote_ = true;
        if (t_[k].multiline) breakGroup();
    }
    void hard() {
        node(Op::kHardLine);
        breakGroup();
    }
    void breakGroup() {
        if (!openGroups_.empty()) doc_.groups[openGroups_.back()].broken = true;
    }
    void pop() { node(Op::kPop); }

    std::uint32_t beginGroup() {
        const auto g = static_cast<std::uint32_t>(doc_.groups.size());
        doc_.groups.push_back({static_cast<std::uint32_t>(doc_.nodes.size()), 0, false, false});
        node(Op::kGroupBegin, g);
        openGroups_.push_back(g);
        return g;
    }
    void endGroup(std::uint32_t g) {
        node(Op::kGroupEnd, g);
        doc_.groups[g].end = static_cast<std::uint32_t>(doc_.nodes.size() - 1);
        openGroups_.pop_back();
        if (doc_.groups[g].broken) breakGroup();
    }

    // ---- token helpers ----

    std::uint32_t nextSignificant(std::uint32_t k) const {
        const std::uint32_t n = static_cast<std::uint32_t>(t_.size());
        ++k;
        while (k < n && isComment(t_[k].kind)) ++k;
        return k;
    }
    Word wordAfter(std::uint32_t k) const {
        const std::uint32_t next = nextSignificant(k);
        return next < t_.size() && t_[next].kind == TokenKind::kWord ? t_[next].word : Word::kNone;
    }
    Word wordAt(std::uint32_t k) const {
        return t_[k].kind == TokenKind::kWord ? t_[k].word : Word::kNone;
    }
    Word prevWord() const { return prev_ == kNoToken ? Word::kNone : wordAt(prev_); }

    Frame &top() { return frames_.back(); }

    // ---- frames ----

    void pushBlock(bool paren, bool cte) {
        Frame f{FrameKind::kBlock};
        f.paren = paren;
        f.cte = cte;
        f.firstSep = cte ? Sep::kHard : Sep::kNone;
        frames_.push_back(f);
        if (paren) ++openParens_;
    }

    void closeItems(Frame &f) {
        if (f.condOpen) pop();
        if (f.itemsOpen) pop();
        if (f.actionOpen) pop();
        f.condOpen = f.itemsOpen = f.actionOpen = false;
        f.firstItem = f.breakNext = f.between = false;
    }

    // Ends the top frame; `close` is its ")" when one ends it.
    void closeFrame(std::uint32_t close) {
        Frame f = frames_.back();
        frames_.pop_back();
        if (f.paren) --openParens_;
        switch (f.kind) {
            case FrameKind::kBlock:
                closeItems(f);
                if (!f.paren) return;
                if (f.cte) {
                    pop();
                    if (close != kNoToken) lead(Sep::kHard, close, false);
                } else {
                    pop();  // the block's column
                    if (close != kNoToken) lead(Sep::kNone, close, false);
                }
                if (close != kNoToken) token(close);
                if (!f.cte) pop();  // the column of its "("
                return;
            case FrameKind::kGroup:
                if (f.group == GroupKind::kCase) {
                    if (f.caseSawWhen) pop();
                    pop();
                } else if (!f.firstItem) {
                    pop();
                }
                if (close != kNoToken) {
                    lead(Sep::kInput, close, false);
                    token(close);
                }
                if (f.group == GroupKind::kList && f.sawComma && f.allSimple &&
                    f.item == Simple::kValue)
                    doc_.groups[f.groupIndex].fill = true;
                endGroup(f.groupIndex);
                return;
            case FrameKind::kColumns:
                pop();
                if (close != kNoToken) {
                    lead(Sep::kHard, close, false);
                    token(close);
                }
                return;
            case FrameKind::kPrefix:
                return;
        }
    }

    void closeAll() {
        while (!frames_.empty()) closeFrame(kNoToken);
        openParens_ = 0;
    }

    // ---- tokens ----

    void dispatch(std::uint32_t k) {
        const Token &t = t_[k];
        if (t.kind == TokenKind::kClose) {
            closeParen(k);
            return;
        }
        Frame &f = top();
        switch (f.kind) {
            case FrameKind::kBlock:
                blockToken(k);
                return;
            case FrameKind::kGroup:
                groupToken(k);
                return;
            case FrameKind::kPrefix:
                if (k == f.queryAt) {
                    frames_.pop_back();
                    pushBlock(false, false);
                    lead(Sep::kHard, k, false);
                    blockToken(k);
                    return;
                }
                if (k == f.columnsAt) {
                    lead(Sep::kInput, k, false);
                    token(k);
                    node(Op::kIndent, 4);
                    frames_.push_back(Frame{FrameKind::kColumns});
                    top().breakNext = true;
                    ++openParens_;
                    top().paren = true;
                    return;
                }
                plain(k, Sep::kInput);
                return;
            case FrameKind::kColumns:
                if (t.kind == TokenKind::kComma) {
                    const bool leading = followsLineComment();
                    lead(Sep::kNone, k, false);
                    token(k);
                    f.breakNext = !leading;
                    if (leading) node(Op::kSpace);
                    return;
                }
                plain(k, f.breakNext ? Sep::kHard : Sep::kInput);
                top().breakNext = false;
                return;
        }
    }

    void closeParen(std::uint32_t k) {
        if (openParens_ == 0) {
            plain(k, Sep::kInput);
            return;
        }
        while (!top().paren) closeFrame(kNoToken);
        closeFrame(k);
    }

    // A token with no role of its own: opens what a "(" or CASE opens.
    void plain(std::uint32_t k, Sep sep) {
        const Token &t = t_[k];
        if (t.kind == TokenKind::kOpen) {
            openParen(k, sep);
            return;
        }
        if (t.kind == TokenKind::kWord && t.word == Word::kCase) {
            lead(sep, k, false);
            openCase(k);
            return;
        }
        lead(sep, k, false);
        token(k);
    }

    void openParen(std::uint32_t k, Sep sep) {
        Frame *block = frames_.empty() || top().kind != FrameKind::kBlock ? nullptr : &top();
        if (block && block->clause == Clause::kWith &&
            (prevWord() == Word::kAs || prevWord() == Word::kMaterialized)) {
            // A WITH query's body: its block on the lines under it.
            lead(sep, k, false);
            token(k);
            node(Op::kIndent, 4);
            breakGroup();
            pushBlock(true, true);
            return;
        }
        if (isQueryParen(k)) {
            lead(sep, k, false);
            breakGroup();  // a sub-select is a block, never on one line with its group
            node(Op::kAlign);
            token(k);
            node(Op::kAlign);
            pushBlock(true, false);
            return;
        }
        GroupKind kind = GroupKind::kList;
        if (prevWord() == Word::kOver ||
            (block && block->clause == Clause::kWindow && prevWord() == Word::kAs))
            kind = GroupKind::kWindow;
        lead(sep, k, false);
        Frame f{FrameKind::kGroup};
        f.paren = true;
        f.group = kind;
        f.groupIndex = beginGroup();
        f.firstItem = true;
        token(k);
        frames_.push_back(f);
        ++openParens_;
    }

    void openCase(std::uint32_t k) {
        Frame f{FrameKind::kGroup};
        f.group = GroupKind::kCase;
        f.groupIndex = beginGroup();
        node(Op::kAlign);
        token(k);
        frames_.push_back(f);
    }

    // ---- groups ----

    void groupToken(std::uint32_t k) {
        Frame &f = top();
        const Token &t = t_[k];
        const Word w = wordAt(k);
        if (f.group == GroupKind::kCase) {
            if (w == Word::kWhen || w == Word::kElse) {
                if (!f.caseSawWhen) {
                    lead(Sep::kInput, k, false);
                    node(Op::kAlign);
                    f.caseSawWhen = true;
                } else {
                    lead(Sep::kLine, k, false);
                }
                token(k);
                return;
            }
            if (w == Word::kEnd) {
                if (f.caseSawWhen) pop();
                f.caseSawWhen = false;
                lead(Sep::kLine, k, false);
                token(k);
                pop();
                const std::uint32_t g = f.groupIndex;
                frames_.pop_back();
                endGroup(g);
                return;
            }
            plain(k, Sep::kInput);
            return;
        }
        const GroupRule &rule = ruleOf(f.group);
        Sep sep = Sep::kInput;
        if (t.kind == TokenKind::kComma) {
            if (rule.commas) {
                f.sawComma = true;
                if (f.item != Simple::kValue) f.allSimple = false;
                f.item = Simple::kStart;
                const bool leading = followsLineComment();
                lead(Sep::kNone, k, false);
                token(k);
                f.breakNext = !leading;
                if (leading) node(Op::kSpace);
                return;
            }
        } else if (rule.connectives && (w == Word::kAnd || w == Word::kOr)) {
            if (f.between && w == Word::kAnd) {
                f.between = false;
            } else {
                sep = Sep::kLine;
            }
        } else if (w != Word::kNone &&
                   std::find(rule.before.begin(), rule.before.end(), w) != rule.before.end() &&
                   (w != Word::kOrder || wordAfter(k) == Word::kBy)) {
            sep = Sep::kLine;
        }
        if (w == Word::kBetween) f.between = true;
        if (f.breakNext) {
            sep = Sep::kLine;
            f.breakNext = false;
        }
        noteItem(f, t);
        if (f.firstItem) {
            f.firstItem = false;
            alignNext_ = true;
        }
        plain(k, sep);
    }

    void noteItem(Frame &f, const Token &t) {
        switch (t.kind) {
            case TokenKind::kWord:
            case TokenKind::kQuotedName:
            case TokenKind::kString:
            case TokenKind::kNumber:
            case TokenKind::kParameter:
            case TokenKind::kTemplate:
                f.item =
                    f.item == Simple::kStart || f.item == Simple::kSign || f.item == Simple::kDot
                        ? Simple::kValue
                        : Simple::kNo;
                return;
            case TokenKind::kOperator: {
                const std::string_view op = text_.substr(t.begin, t.end - t.begin);
                if ((op == "-" || op == "+") && f.item == Simple::kStart) {
                    f.item = Simple::kSign;
                } else if (op == "." && f.item == Simple::kValue) {
                    f.item = Simple::kDot;
                } else {
                    f.item = Simple::kNo;
                }
                return;
            }
            default:
                f.item = Simple::kNo;
                return;
        }
    }

    // ---- blocks ----

    struct Match {
        Clause clause = Clause::kNone;
        int words = 0;
    };

    Match matchClause(const Frame &f, std::uint32_t k) const {
        const Word w = wordAt(k);
        if (w == Word::kNone) return {};
        const Word next = wordAfter(k);
        const bool fresh = !f.started || f.clause == Clause::kWith;
        if (const std::uint8_t row = kClauseWordOf[static_cast<std::size_t>(w)]) {
            const ClauseWord &c = kClauseWords[row - 1];
            int words = 1;
            if (c.second != Word::kNone) {
                if (next == c.second) {
                    words = 2;
                } else if (c.clause != Clause::kInsertInto && c.clause != Clause::kDeleteFrom) {
                    return {};
                }
            }
            switch (c.clause) {
                case Clause::kWith:
                    if (f.started) return {};
                    break;
                case Clause::kFrom:
                    if (prevWord() == Word::kDistinct) return {};
                    break;
                case Clause::kWhere:
                    if (f.clause == Clause::kOnConflict && !f.sawDo) return {};
                    if (f.clause == Clause::kMergeAction || f.clause == Clause::kWhen) return {};
                    break;
                case Clause::kInto:
                    if (f.clause != Clause::kSelect && f.clause != Clause::kFrom &&
                        f.clause != Clause::kWhere)
                        return {};
                    break;
                case Clause::kFor:
                case Clause::kWindow:
                case Clause::kFetch:
                case Clause::kLimit:
                case Clause::kOffset:
                case Clause::kQualify:
                case Clause::kHaving:
                case Clause::kGroupBy:
                case Clause::kOrderBy:
                    if (f.merge) return {};
                    break;
                case Clause::kSetOperation:
                    if (next == Word::kAll || next == Word::kDistinct) words = 2;
                    break;
                case Clause::kInsertInto:
                case Clause::kUpdate:
                case Clause::kDeleteFrom:
                case Clause::kMergeInto:
                    if (!fresh) return {};
                    break;
                case Clause::kValues:
                    if (!(fresh || f.clause == Clause::kInsertInto) || prevWord() == Word::kDefault)
                        return {};
                    break;
                case Clause::kSet:
                    if (!(f.clause == Clause::kUpdate ||
                          (f.clause == Clause::kOnConflict && f.sawDo)))
                        return {};
                    break;
                case Clause::kUsing:
                    if (f.clause != Clause::kDeleteFrom && f.clause != Clause::kMergeInto)
                        return {};
                    break;
                case Clause::kOnConflict:
                    if (f.clause == Clause::kNone || f.merge) return {};
                    break;
                case Clause::kWhen:
                    if (!f.merge) return {};
                    break;
                default:
                    break;
            }
            return {c.clause, words};
        }
        return {};
    }

    void blockToken(std::uint32_t k) {
        Frame &f = top();
        const Token &t = t_[k];
        const Word w = wordAt(k);
        const bool first = !f.any;
        f.any = true;
        if (phraseLeft_ > 0) {
            --phraseLeft_;
            plain(k, Sep::kInput);
            if (phraseLeft_ == 0 && phraseIsClause_) afterPhrase(f);
            return;
        }
        if (const Match m = matchClause(f, k); m.clause != Clause::kNone) {
            startClause(f, m, k, first);
            return;
        }
        if (first && t.kind == TokenKind::kOpen) {
            // A block made of blocks: (select ...) union (select ...).
            f.started = true;
            plain(k, f.firstSep);
            return;
        }
        const ClauseRule &rule = ruleOf(f.clause);
        // The select's modifiers stay on its line.
        if (f.firstItem && f.clause == Clause::kSelect && modifier(f, k)) return;
        if (f.firstItem) {
            f.firstItem = false;
            if (f.clause == Clause::kSetOperation) {
                plain(k, Sep::kHard);
                return;
            }
            if (rule.alignItems) {
                f.itemsOpen = true;
                alignNext_ = true;
            }
            if (f.clause == Clause::kMergeAction) {
                if (f.itemsOpen) {
                    alignNext_ = true;  // the items of its UPDATE SET
                    itemToken(f, k, Sep::kSpace);
                } else {
                    plain(k, Sep::kHard);
                }
                return;
            }
            itemToken(f, k, Sep::kSpace);
            return;
        }
        Sep sep = Sep::kInput;
        if (f.breakNext) {
            f.breakNext = false;
            sep = Sep::kHard;
        }
        const bool listComma =
            f.clause == Clause::kMergeAction ? f.itemsOpen : rule.items == Items::kList;
        if (t.kind == TokenKind::kComma && listComma) {
            // A comma after a -- comment starts the line of its item.
            const bool leading = followsLineComment();
            lead(Sep::kNone, k, false);
            token(k);
            if (f.condOpen) {
                pop();
                f.condOpen = false;
            }
            f.breakNext = !leading;
            if (leading) node(Op::kSpace);
            return;
        }
        if (rule.joins && startsJoin(w) && joinAhead(k)) {
            if (f.condOpen) {
                pop();
                f.condOpen = false;
            }
            f.between = false;
            phraseLeft_ = joinWords(k) - 1;
            phraseIsClause_ = false;
            plain(k, Sep::kHard);
            return;
        }
        if (w == Word::kOn && (rule.joins || f.clause == Clause::kMergeInto) && !f.condOpen) {
            plain(k, sep);
            condNext_ = true;
            return;
        }
        if (f.clause == Clause::kWhen) {
            if (w == Word::kAnd && !f.condOpen) {
                plain(k, sep);
                condNext_ = true;
                return;
            }
            if (w == Word::kThen) {
                if (f.condOpen) {
                    pop();
                    f.condOpen = false;
                }
                plain(k, sep);
                node(Op::kIndent, 4);
                f.clause = Clause::kMergeAction;
                f.actionOpen = true;
                f.firstItem = true;
                return;
            }
        }
        if (f.clause == Clause::kMergeAction && w == Word::kSet && !f.itemsOpen) {
            plain(k, sep);
            f.itemsOpen = true;
            f.firstItem = true;
            return;
        }
        if (f.clause == Clause::kOnConflict && w == Word::kDo) f.sawDo = true;
        itemToken(f, k, sep);
    }

    // A token among a clause's items: conditions break at and / or.
    void itemToken(Frame &f, std::uint32_t k, Sep sep) {
        const Word w = wordAt(k);
        const bool conditions = ruleOf(f.clause).items == Items::kConditions || f.condOpen;
        if (conditions && (w == Word::kAnd || w == Word::kOr) && sep != Sep::kSpace) {
            if (f.between && w == Word::kAnd) {
                f.between = false;
            } else {
                sep = Sep::kHard;
            }
        }
        if (w == Word::kBetween) f.between = true;
        if (condNext_) {
            condNext_ = false;
            f.condOpen = true;
            alignNext_ = true;
            if (sep == Sep::kInput) sep = Sep::kSpace;
        }
        plain(k, sep);
    }

    // DISTINCT [ON (...)], ALL and TOP n [PERCENT] [WITH TIES] stay on the
    // select's line; its items start after them.
    bool modifier(Frame &f, std::uint32_t k) {
        const Word w = wordAt(k);
        const TokenKind kind = t_[k].kind;
        Modifier next = Modifier::kNone;
        switch (f.modifier) {
            case Modifier::kNone:
                if (w == Word::kDistinct) next = Modifier::kDistinct;
                if (w == Word::kAll) next = Modifier::kDone;
                if (w == Word::kTop) next = Modifier::kTop;
                break;
            case Modifier::kDistinct:
                if (w == Word::kOn) next = Modifier::kDistinctOn;
                break;
            case Modifier::kDistinctOn:
                if (kind == TokenKind::kOpen) next = Modifier::kDone;
                break;
            case Modifier::kTop:
                if (kind == TokenKind::kNumber || kind == TokenKind::kOpen ||
                    kind == TokenKind::kParameter)
                    next = Modifier::kTopValue;
                break;
            case Modifier::kTopValue:
                if (w == Word::kPercent) next = Modifier::kTopValue;
                if (w == Word::kWith && wordAfter(k) == Word::kTies) next = Modifier::kTies;
                break;
            case Modifier::kTies:
                if (w == Word::kTies) next = Modifier::kDone;
                break;
            case Modifier::kDone:
                break;
        }
        if (next == Modifier::kNone) return false;
        const Sep sep = f.modifier == Modifier::kNone ? Sep::kSpace : Sep::kInput;
        f.modifier = next;
        plain(k, sep);
        return true;
    }

    // Whether the join words from k end in JOIN (or APPLY).
    bool joinAhead(std::uint32_t k) const { return joinWords(k) > 0; }
    int joinWords(std::uint32_t k) const {
        std::uint32_t j = k;
        for (int words = 1; words <= 4 && j < t_.size(); ++words) {
            const Word w = wordAt(j);
            if (endsJoin(w)) return words;
            if (!startsJoin(w) || w == Word::kJoin) return 0;
            j = nextSignificant(j);
        }
        return 0;
    }

    void startClause(Frame &f, const Match &m, std::uint32_t k, bool first) {
        closeItems(f);
        const Sep sep = first ? f.firstSep : Sep::kHard;
        f.started = true;
        f.clause = m.clause;
        f.modifier = Modifier::kNone;
        f.sawDo = false;
        if (m.clause == Clause::kMergeInto) f.merge = true;
        plain(k, sep);
        phraseLeft_ = m.words - 1;
        phraseIsClause_ = true;
        if (phraseLeft_ == 0) afterPhrase(f);
    }

    // The set operation's key words stand alone: what follows them starts
    // a line of its own (after a comment that stays on their line).
    void afterPhrase(Frame &f) { f.firstItem = true; }

    std::string_view text_;
    const Tokens &t_;
    Dialect dialect_;
    Doc &doc_;
    Counts &counts_;
    std::pmr::vector<Frame> frames_;
    std::pmr::vector<std::uint32_t> openGroups_;
    std::pmr::vector<std::uint32_t> pending_;  // comments waiting for the next token
    std::pmr::vector<std::uint32_t> match_;
    std::pmr::vector<std::uint8_t> queryParen_;
    std::pmr::vector<std::uint32_t> scratch_{doc_.nodes.get_allocator().resource()};
    std::uint32_t prev_ = kNoToken;  // the last significant token
    int openParens_ = 0;             // frames a ")" closes
    int phraseLeft_ = 0;             // words of a key word phrase still to come
    bool wrote_ = false;             // something has been written
    bool alignNext_ = false;         // the next token's column becomes the indentation
    bool condNext_ = false;          // the next token starts a condition
    bool afterLineComment_ = false;
    bool afterComment_ = false;    // the last token written is a comment
    bool phraseIsClause_ = false;  // the phrase is a clause's key word (not a join)
    std::uint32_t base_ = 0;       // the first token of the statement those tables hold
    bool directiveWord_ = false;   // the statement holds a word like the client's directive
    std::uint32_t next_ = 0;       // the first token of the next statement
    bool done_ = false;
};

Structure::Structure(std::string_view text, const Tokens &tokens, Dialect dialect, Doc &doc,
                     Counts &counts)
    : memory_(doc.nodes.get_allocator().resource()) {
    void *at = memory_->allocate(sizeof(Builder), alignof(Builder));
    builder_ = new (at) Builder(text, tokens, dialect, doc, counts);
}

Structure::~Structure() {
    builder_->~Builder();
    memory_->deallocate(builder_, sizeof(Builder), alignof(Builder));
}

bool Structure::next() {
    return builder_->next();
}

}  // namespace orvalt::detail::modern
