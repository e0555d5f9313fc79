/*
 * Generates SQL-looking statements from a seeded random stream, plus dense ones that repeat a
 * fixed unit up to an exact length. mixedSet() draws a target length, passes it with the stream to
 * a fresh Builder and keeps the text if its size is acceptable; longStatement() uses one Builder
 * for one large statement. Inside a Builder the clause methods append to a single string, and
 * mostly its current size decides when lists and chains stop. Each draw advances the shared
 * stream, so adding, removing or reordering draws changes the text that follows for a given seed.
 */
#include "mixed_set.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orvalt::bench {

namespace {

// splitmix64: small, fast, and the same on every platform.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state moves by a fixed step and only a copy of it is mixed. The unsigned arithmetic
    // wraps modulo 2^64, which the generator relies on.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // Keeps the top 53 bits, as many as a double's significand holds, and scales them by 2^-53, so
    // the result lies in [0, 1) and is never 1.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T, std::size_t kN>
    const T &pick(const T (&items)[kN]) {
        // kN is deduced, so a table can grow without changes to its callers, but a new entry
        // changes the modulus and with it the picks for an existing seed.
        return items[below(kN)];
    }
    // A standard normal deviate (Box-Muller).
    double normal() {
        // unit() can return 0 but not 1, so u lies in (0, 1] and its logarithm stays finite.
        const double u = 1.0 - unit(), v = unit();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

  private:
    std::uint64_t state_;
};

constexpr std::string_view kTables[] = {
    "orders",   "customers", "lineitem",  "part",     "supplier",    "nation", "region",
    "partsupp", "tenk1",     "onek",      "int4_tbl", "t1",          "t2",     "emp",
    "dept",     "accounts",  "audit_log", "pg_class", "store_sales", "item"};
constexpr std::string_view kColumns[] = {
    "id",         "a",          "b",          "c",          "name",      "o_orderkey",
    "o_custkey",  "l_quantity", "l_discount", "p_partkey",  "s_suppkey", "unique1",
    "unique2",    "ten",        "hundred",    "stringu1",   "x",         "y",
    "created_at", "status",     "amount",     "ss_item_sk", "relname",   "total"};
constexpr std::string_view kAliases[] = {"t", "a", "b", "c", "o", "l", "p", "s", "x1", "t2"};
constexpr std::string_view kOps[] = {" = ", " < ", " > ", " <> ", " <= ", " >= "};
constexpr std::string_view kFunctions[] = {"count",    "sum",    "max",   "min", "avg",
                                           "coalesce", "substr", "lower", "abs", "round"};

// Good for one statement: nothing clears s_, so a second build would append to the first. The
// target is an aim and not a limit, because the loops test the size before adding a whole item,
// row or condition.
class Builder {
  public:
    Builder(Random &r, std::size_t target) : r_(r), target_(target) {}

    std::string build() {
        upper_ = r_.chance(0.15);
        multiline_ = r_.chance(0.3);
        // The comment line goes into s_ first, so its bytes count toward the target and leave less
        // for the statement.
        if (r_.chance(0.05)) s_ += "-- " + std::string(r_.pick(kTables)) + " check\n";
        // k is held against rising bounds, so a shape's share is the gap between two of them:
        // join() gets 0.38 - 0.22, or 16 percent of the targets from 40 bytes up. Shorter targets
        // go to lookup() whatever k is.
        const double k = r_.unit();
        if (target_ < 40) {
            lookup();
        } else if (k < 0.22) {
            lookup();
        } else if (k < 0.38) {
            join();
        } else if (k < 0.50) {
            chain();
        } else if (k < 0.58) {
            nested();
        } else if (k < 0.65) {
            sequential();
        } else if (k < 0.73) {
            inList();
        } else if (k < 0.83) {
            insert();
        } else if (k < 0.89) {
            update();
        } else if (k < 0.94) {
            deleteFrom();
        } else {
            unionGroup();
        }
        return s_;
    }

    // The long statements: the mixed set's parts, many times over.
    std::string longSelect() {
        upper_ = r_.chance(0.15);
        multiline_ = true;  // nobody writes a megabyte on one line
        kw("select ");
        // The limit is relative to the text so far: after the 7 bytes of "select " the list stops
        // at the first item that brings s_ to 407 bytes, whatever the target.
        items(s_.size() + 400);
        line("from ");
        table();
        for (int i = 0; i < 8; ++i) joinClause(true);
        line("where ");
        condition();
        while (!full()) {
            // A line of a few conditions, as a long chain is written.
            word(r_.chance(0.2) ? "\n  " : " ");
            word(r_.chance(0.7) ? "and " : "or ");
            const double k = r_.unit();
            if (k < 0.04) {
                column();
                word(" in ");
                // A separate Builder gives the sub-select a target of its own, 60 to 459 bytes
                // counted from an empty string. Built in place, it would take its shares from all
                // that is left of the long statement. Both draw from the same stream.
                Builder inner(r_, 60 + r_.below(400));
                inner.upper_ = upper_;
                inner.multiline_ = true;
                inner.subselect(2);
                s_ += inner.s_;
            } else if (k < 0.14) {
                word("(");
                condition();
                word(" or ");
                condition();
                word(")");
            } else {
                condition();
            }
        }
        line("order by ");
        column();
        return s_;
    }
    // The count alone ends the list, and target_ is not read. Zero literals leave empty
    // parentheses.
    std::string longInList(std::size_t literals) {
        kw("select ");
        items(s_.size() + 40);
        kw(" from ");
        table();
        kw(" where ");
        column();
        word(" in (");
        for (std::size_t i = 0; i < literals; ++i) {
            if (i) word(r_.chance(0.7) ? ", " : ",");
            literal();
        }
        word(")");
        return s_;
    }
    // Also driven by a count. The select list and the where chain get limits relative to
    // s_.size(), so they stay short however many joins stand between them.
    std::string manyJoins(std::size_t joins) {
        kw("select ");
        items(s_.size() + 60);
        line("from ");
        table();
        for (std::size_t i = 0; i < joins; ++i) joinClause(true);
        line("where ");
        conditions(s_.size() + 40);
        return s_;
    }

  private:
    // A clause key word at the start of a line of its own.
    void line(std::string_view keyword) {
        // kw() breaks the line only after a trailing space, so with the line feed already in place
        // it adds no second break.
        s_ += '\n';
        kw(keyword);
    }
    void joinClause(bool ownLine = false) {
        if (ownLine) {
            line(r_.chance(0.3) ? "left join " : "join ");
        } else {
            kw(r_.chance(0.3) ? " left join " : " join ");
        }
        table();
        word(" on ");
        column();
        word(" = ");
        column();
    }
    bool full() const { return s_.size() >= target_; }
    void kw(std::string_view word) {
        // Clause key words start a line in statements written over lines.
        if (multiline_ && !s_.empty() && s_.back() == ' ') {
            // The break replaces the space that already separates the words, so "values " after
            // the ") " of an insert can start a line with no space left dangling before it.
            s_.back() = '\n';
            if (r_.chance(0.5)) s_ += "  ";
        }
        // Only text passed to kw() changes case; names, "and" and "in" go through word() as they
        // are. The range test confines the change to ASCII letters, where 'a' is 97 and 'A' is 65.
        for (const char ch : word)
            s_ += upper_ && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
    }
    void word(std::string_view w) { s_ += w; }
    void column() {
        if (r_.chance(0.4)) {
            word(r_.pick(kAliases));
            word(".");
        }
        word(r_.pick(kColumns));
    }
    void table() {
        word(r_.pick(kTables));
        if (r_.chance(0.5)) {
            word(" ");
            word(r_.pick(kAliases));
        }
    }
    // Whichever branch runs, the text ends in a digit or a quote, never a space; the loop in
    // update() depends on that.
    void literal() {
        const double k = r_.unit();
        if (k < 0.45) {
            s_ += std::to_string(r_.below(100000));
        } else if (k < 0.8) {
            s_ += '\'';
            word(r_.pick(kColumns));
            s_ += std::to_string(r_.below(1000));
            s_ += '\'';
        } else if (k < 0.9) {
            s_ += "'1998-";
            s_ += std::to_string(1 + r_.below(12));
            s_ += "-01'";
        } else if (k < 0.95) {
            s_ += "'it''s'";
        } else {
            s_ += std::to_string(r_.below(1000)) + "." + std::to_string(r_.below(100));
        }
    }
    void item() {
        const double k = r_.unit();
        if (k < 0.7) {
            column();
        } else if (k < 0.85) {
            word(r_.pick(kFunctions));
            word("(");
            column();
            word(")");
        } else {
            literal();
        }
        if (r_.chance(0.1)) {
            word(" as ");
            word(r_.pick(kColumns));
        }
    }
    // `until` is an absolute size of s_, not a number of bytes to add. One item is written even
    // when s_ is already past it, so the list is never empty.
    void items(std::size_t until) {
        item();
        while (s_.size() < until) {
            word(multiline_ && r_.chance(0.2) ? ",\n       " : r_.chance(0.6) ? ", " : ",");
            item();
        }
    }
    void condition() {
        const double k = r_.unit();
        column();
        if (k < 0.75) {
            word(r_.pick(kOps));
            if (r_.chance(0.3)) {
                column();
            } else {
                literal();
            }
        } else if (k < 0.85) {
            word(" is null");
        } else if (k < 0.93) {
            word(" like 'a%'");
        } else {
            word(" between 1 and 10");
        }
    }
    // Stops as items() does, with at least one condition. A parenthesised group holds exactly two
    // conditions and does not nest.
    void conditions(std::size_t until) {
        condition();
        while (s_.size() < until) {
            word(r_.chance(0.7) ? " and " : " or ");
            if (r_.chance(0.1)) {
                word("(");
                condition();
                word(" or ");
                condition();
                word(")");
            } else {
                condition();
            }
        }
    }
    // Where the part being built should stop: `share` of the rest.
    std::size_t upto(double share) const {
        // With a target of 100 and 20 bytes written, upto(0.5) gives 60. At or past the target it
        // returns the current size, which makes items() and conditions() write a single entry; the
        // test also keeps the unsigned subtraction from wrapping.
        const std::size_t now = s_.size();
        return target_ > now ? now + static_cast<std::size_t>(share * double(target_ - now)) : now;
    }

    void lookup() {
        kw("select ");
        // So small a target has no room for a drawn list: "select 1 from t" already takes 15
        // bytes, or 16 with a two-character alias.
        if (target_ < 16) {
            word(r_.chance(0.5) ? "1" : "*");
            kw(" from ");
            word(r_.pick(kAliases));
            return;
        }
        items(upto(0.3));
        kw(" from ");
        table();
        if (!full()) {
            kw(" where ");
            conditions(upto(1.0));
        }
    }
    void join() {
        kw("select ");
        items(upto(0.35));
        kw(" from ");
        table();
        while (!full() && s_.size() < upto(0.6)) joinClause();
        kw(" where ");
        conditions(upto(0.9));
        if (r_.chance(0.4)) {
            kw(" order by ");
            column();
        }
    }
    void chain() {
        kw("select ");
        items(upto(0.15));
        kw(" from ");
        table();
        kw(" where ");
        conditions(target_);
    }
    // Nests through its own where clause until depth 4, or until 60 bytes or fewer are left. The
    // starting depth therefore sets the most levels possible: four from nested(), which passes 1,
    // three from longSelect() and two from sequential().
    void subselect(int depth) {
        word("(");
        kw("select ");
        items(upto(0.2));
        kw(" from ");
        table();
        kw(" where ");
        if (depth < 4 && target_ > s_.size() + 60) {
            column();
            word(" in ");
            subselect(depth + 1);
            if (!full()) {
                word(" and ");
                conditions(upto(0.5));
            }
        } else {
            conditions(upto(0.7));
        }
        word(")");
    }
    void nested() {
        kw("select ");
        items(upto(0.15));
        kw(" from ");
        table();
        kw(" where ");
        column();
        word(" in ");
        subselect(1);
    }
    void sequential() {
        kw("select ");
        column();
        while (s_.size() < upto(0.8)) {
            word(", ");
            subselect(3);
            word(" as ");
            word(r_.pick(kColumns));
        }
        kw(" from ");
        table();
        if (!full()) {
            kw(" where ");
            conditions(target_);
        }
    }
    void inList() {
        kw("select ");
        items(upto(0.1));
        kw(" from ");
        table();
        kw(" where ");
        column();
        word(" in (");
        literal();
        // The 1 stands for the closing parenthesis, so the list ends as soon as that byte would
        // bring the text to the target.
        while (s_.size() + 1 < target_) {
            word(r_.chance(0.7) ? ", " : ",");
            literal();
        }
        word(")");
    }
    void insert() {
        kw("insert into ");
        // The name is picked directly because table() may append an alias, which does not belong
        // before the column list.
        word(r_.pick(kTables));
        // Two to seven columns, fixed before the rows so that each row has as many values as the
        // list has names.
        const std::size_t width = 2 + r_.below(6);
        word(" (");
        for (std::size_t i = 0; i < width; ++i) {
            if (i) word(", ");
            word(r_.pick(kColumns));
        }
        word(") ");
        kw("values ");
        bool first = true;
        // The size is tested only after a complete row, so there is at least one and none is cut
        // short.
        do {
            if (!first) word(multiline_ ? ",\n" : ", ");
            first = false;
            word("(");
            for (std::size_t i = 0; i < width; ++i) {
                if (i) word(", ");
                literal();
            }
            word(")");
        } while (!full());
    }
    void update() {
        kw("update ");
        word(r_.pick(kTables));
        kw(" set ");
        do {
            word(r_.pick(kColumns));
            word(" = ");
            literal();
            if (s_.size() < upto(0.5)) word(", ");
        } while (s_.back() == ' ');
        kw(" where ");
        conditions(target_);
    }
    void deleteFrom() {
        kw("delete from ");
        word(r_.pick(kTables));
        kw(" where ");
        conditions(target_);
    }
    void unionGroup() {
        do {
            if (!s_.empty()) kw(" union ");
            kw("select ");
            items(upto(0.2));
            kw(" from ");
            table();
            kw(" where ");
            conditions(upto(0.3));
            kw(" group by ");
            column();
            if (r_.chance(0.5)) {
                kw(" having ");
                word("count(*) > ");
                literal();
            }
        } while (!full());
    }

    // Borrowed: the generator belongs to the caller and must outlive the Builder.
    Random &r_;
    std::size_t target_;
    std::string s_;
    bool upper_ = false;
    bool multiline_ = false;
};

// Lengths of real statements: a log-normal body around 100 bytes and a long
// tail of big inserts and generated queries.
std::size_t targetLength(Random &r) {
    // Three in a hundred lengths are spread evenly on a log scale from 1000 to just under 4000, so
    // a unit() of 0.5 gives 2000. The rest have a median of 80, and a deviate of 1 gives about
    // 217.
    double length = r.chance(0.03) ? 1000.0 * std::exp(r.unit() * std::log(4.0))
                                   : 80.0 * std::exp(1.0 * r.normal());
    // The upper bound of 3900 leaves 100 bytes for overshoot before mixedSet() rejects the
    // statement.
    return static_cast<std::size_t>(std::clamp(length, 10.0, 3900.0));
}

}  // namespace

std::vector<std::string> mixedSet(std::size_t count, std::uint64_t seed) {
    Random r(seed);
    std::vector<std::string> out;
    out.reserve(count);
    while (out.size() < count) {
        std::string s = Builder(r, targetLength(r)).build();
        // A rejected statement has already advanced the stream, so the next try differs. With one
        // seed, a smaller count yields the beginning of a larger set.
        if (s.size() >= 10 && s.size() <= 4000) out.push_back(std::move(s));
    }
    return out;
}

// The unit of `size` depends on the shape: bytes for kMixed, literals for kInList, joins for
// kJoins. The last two pass a target of 0, as their methods go by the count.
std::string longStatement(Long shape, std::size_t size, std::uint64_t seed) {
    Random r(seed);
    switch (shape) {
        case Long::kMixed:
            return Builder(r, size).longSelect();
        case Long::kInList:
            return Builder(r, 0).longInList(size);
        case Long::kJoins:
            return Builder(r, 0).manyJoins(size);
    }
    return {};
}

const char *denseName(Dense shape) {
    switch (shape) {
        case Dense::kCommas:
            return "commas";
        case Dense::kParens:
            return "parens";
        case Dense::kLiterals:
            return "literals";
    }
    return "?";
}

// Repeats the unit while it, the tail and one more byte still fit, then pads the final name. For
// kParens at 32 bytes, two 7-byte units bring s to 21; a third would need 36, so "zzzz" and the
// 7-byte tail complete the 32.
std::string denseStatement(Dense shape, std::size_t length) {
    const std::string_view tail = " from t";
    std::string s = "select ";
    const std::string_view unit = shape == Dense::kCommas   ? "a,"
                                  : shape == Dense::kParens ? "f((a)),"
                                                            : "'x',";
    while (s.size() + unit.size() + tail.size() + 1 <= length) s += unit;
    s += "z";
    // The "z" is already counted in s.size(), so this may append nothing. The subtraction is
    // unsigned and needs a length of at least 15, for "select ", one "z" and the tail; the
    // header's minimum of 32 covers that.
    s.append(length - tail.size() - s.size(), 'z');
    s += tail;
    return s;
}

}  // namespace orvalt::bench
