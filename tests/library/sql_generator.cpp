/*
 * Builds random SQL-like text from a seed: statements from a small grammar, such statements
 * damaged afterwards, or loose fragments and bytes in no order. Grammar rules append to one shared
 * string and draw their choices from one shared random state, so the text grows from left to right
 * until the damage step edits it. Control runs from statements through queries, clauses,
 * conditions and expressions down to atoms, passing along a depth that cuts nesting short.
 * Spacing, comments and letter case are decided at the lowest level, just before a word is
 * written. The dialect steers quoting and some clauses; much of the grammar ignores it.
 */
#include "sql_generator.h"

#include <string_view>
#include <vector>

namespace orvalt::test::layout {
namespace {

using Words = std::initializer_list<std::string_view>;

// One object makes one text. The order of random draws is part of the result: adding, removing or
// moving a single pick or chance call can change everything that follows it for the same seed.
class Generator {
  public:
    Generator(std::uint64_t seed, Dialect dialect) : state_(seed), d_(dialect) {}

    // Call this once per object: the result is moved out of out_, and a moved-from string has no
    // guaranteed content to append to.
    std::string text(TextKind kind) {
        switch (kind) {
            case TextKind::kStatements:
                statements();
                break;
            case TextKind::kBroken:
                // The text must be complete before it is damaged, since breakText picks its
                // positions from the current length and does nothing on an empty string.
                statements();
                breakText();
                break;
            case TextKind::kByteSoup:
                soup();
                break;
        }
        // out_ is a member, so a plain return would copy it; the move hands over its buffer.
        return std::move(out_);
    }

  private:
    // splitmix64: the same numbers on every platform.
    std::uint64_t next() {
        // The step is added before mixing, so a state of 0 works like any other. The step is odd
        // and the sum wraps at 64 bits, so the state passes through all 2^64 values before it
        // repeats.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be above zero, because a remainder by zero is undefined; below(1)
    // is always 0 but still uses up one draw.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // True for the rolls 0 to percent - 1: chance(30) holds for 0 to 29, chance(0) never and
    // chance(100) always.
    bool chance(int percent) { return below(100) < percent; }
    // Entries have equal odds, so a string listed twice, like the line feed in lineBreak, is twice
    // as likely. The list must not be empty. The returned view stays valid after the list is gone
    // because callers pass string literals.
    std::string_view pick(Words words) {
        return words.begin()[below(static_cast<int>(words.size()))];
    }
    bool mysql() const { return d_ == Dialect::kMySql; }
    bool tsql() const { return d_ == Dialect::kTSql; }

    // --- whitespace and comments -------------------------------------------

    void lineBreak() { out_ += pick({"\n", "\n", "\r\n", "\r"}); }

    // What comes before a token: usually one space, sometimes none (next to
    // punctuation more often), tabs, line breaks, blank lines, trailing
    // blanks before a line break, and now and then a comment.
    void gap(bool mayBeEmpty = false) {
        // There is nothing to separate yet, so the text starts bare nine times in ten and
        // otherwise with whitespace. A leading comment is left to statements.
        if (out_.empty()) {
            if (chance(10)) out_ += pick({" ", "\n", "\r\n", "\t", "  \n\t"});
            return;
        }
        // Punctuation can leave by either of these two exits: 0.45 + 0.55 * 0.03 gives no gap in
        // about 46.7% of cases, against 3% for words.
        if (mayBeEmpty && chance(45)) return;
        if (chance(3)) return;  // even where it glues two words
        // One roll is split into bands: 0 to 61 and 91 to 99 write a plain space, 71% in all. The
        // limits must keep rising, as each test relies on the ones before it having failed.
        const int r = below(100);
        if (r < 62)
            out_ += ' ';
        else if (r < 70)
            out_ += pick({"\n", "\r\n", "\r"});
        else if (r < 78)
            out_ += pick({"\t", "  ", " \t ", "\t\t"});
        else if (r < 84)
            out_ += pick({"\n  ", "\r\n    ", "\n\t"});
        else if (r < 88)
            out_ += pick({"\n\n", "\r\n\r\n", "\n \n"});
        else if (r < 91)
            out_ += pick({"   \n", " \t\r\n  "});
        else
            out_ += ' ';
        // The comment comes after the whitespace. Half the time nothing is added behind it, so the
        // next word can touch a block comment directly.
        if (chance(5)) {
            comment();
            if (chance(50)) out_ += ' ';
        }
    }

    // Only MySQL rolls up to 11, so the hash comments, rolls 10 and 11, appear for no other
    // dialect. Many samples hold quotes, brackets or keywords that must not be read as code.
    void comment() {
        const int r = below(mysql() ? 12 : 10);
        if (r < 4) {
            out_ += pick({"-- note", "--", "-- it's, from (where", "-- trailing   ",
                          "-- select a, b from t", "-- café 日本", "--x\t"});
            // A line comment runs to the end of its line; without this break it would swallow the
            // next token.
            lineBreak();
        } else if (r < 10) {
            // The nested sample ends at its second closing mark in a dialect that nests block
            // comments, and at the first in one that does not.
            out_ += pick({"/* c */", "/**/", "/* multi\nline */", "/* a /* nested */ b */",
                          "/* 'quote, \"too */", "/*+ hint */", "/* crlf\r\nlf\n */",
                          "/* trailing  \n */"});
        } else {
            out_ += pick({"# hash", "#", "# it's"});
            lineBreak();
        }
    }

    // Writes t as given, so upper_ has no effect on the names, operators and function names that
    // come through here.
    void token(std::string_view t) {
        gap();
        out_ += t;
    }
    void punct(std::string_view t) {
        gap(true);
        out_ += t;
    }
    // Style 1 is all upper case, set for a whole statement by upper_; style 2 flips a coin for
    // each letter; style 0 leaves the word as given. With upper_ off, a word has an 8% chance of
    // style 2. An empty k writes just a gap.
    void keyword(std::string_view k) {
        gap();
        const int style = upper_ ? 1 : chance(8) ? 2 : 0;
        for (const char ch : k) {
            const bool up = style == 1 || (style == 2 && chance(50));
            // Limited to a to z, so digits, brackets and spaces inside k stay as they are. 32 is
            // the distance between the cases in ASCII: 'a' is 97 and 'A' is 65.
            out_ += up && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        }
    }
    // Splits at spaces so that each word gets its own gap, and a comment or line break can fall
    // inside a phrase. For "order by" the first space is at 5, which writes "order" and sets at to
    // 6; then find fails, min turns npos into 8, "by" is written, and at = 9 ends the loop.
    void keywords(std::string_view ks) {
        for (std::size_t at = 0; at < ks.size();) {
            const std::size_t space = std::min(ks.find(' ', at), ks.size());
            keyword(ks.substr(at, space - at));
            at = space + 1;
        }
    }

    // --- atoms ---------------------------------------------------------------

    void name() {
        const int r = below(100);
        if (r < 55) {
            token(pick({"a", "b", "c", "id", "x1", "t.id", "o.total", "o_orderdate", "c.name",
                        "v$session", "_x", "café", "s.y", "amount", "region", "n2.n_name"}));
        } else if (r < 70) {
            quotedName();
        } else if (r < 80) {
            token(pick({"{{ col }}", "{{ ref('orders') }}"}));
        } else {
            token(pick({"total", "created_at", "customer_id", "status", "kind"}));
        }
    }

    // Most samples use the dialect's own marks, some with the closing mark doubled inside: [a]]b]
    // is the single name a]b, which a parser stopping at the first closing bracket would split.
    void quotedName() {
        if (mysql())
            token(pick({"`col name`", "`a``b`", "`from`", "\"dq\""}));
        else if (tsql())
            token(pick({"[col name]", "[a]]b]", "[from t]", "\"Mixed\""}));
        else if (d_ == Dialect::kSqlite)
            token(pick({"[col name]", "`a``b`", "\"a\"\"b\"", "[from]"}));
        else
            token(pick({"\"Mixed Name\"", "\"a\"\"b\"", "U&\"d\\0061t\"", "\"select\""}));
    }

    // Many samples carry commas, keywords or comment marks inside the quotes, so code that looks
    // for those without tracking quotes will trip over them.
    void stringConstant() {
        const int r = below(100);
        if (r < 45) {
            token(pick({"'x'", "''", "'it''s'", "'a, b from t where x'", "'line\nbreak'",
                        "'crlf\r\nin it'", "'tab\there'", "'trailing  '", "'-- not a comment'",
                        "'/* nor this */'", "'{{ no template }}'", "'café'", "'2026-01-01'",
                        "'$$'"}));
        } else if (r < 55) {
            // In MySQL a backslash escapes the quote after it, so 'it\'s' is one constant. The
            // other samples follow the standard rule, where a backslash is an ordinary character
            // and 'back\' is already closed.
            token(mysql() ? pick({"'it\\'s'", "'a\\\\'", "\"dq \\\" str\""})
                          : pick({"'back\\'", "'a\\\\b'"}));
        } else if (r < 68) {
            token(pick({"E'it\\'s'", "e'\\\\'", "E'\\n, from'", "B'1010'", "X'1F'", "N'name'",
                        "n'x'", "b'0'"}));
            if (!mysql() && chance(30)) token("U&'d\\0061t\\+000061'");
        } else if (r < 80) {
            // Continuations: a line break joins the constants; on one line
            // they are two.
            token(pick({"'multi'", "'a'", "E'x'"}));
            // Written straight to out_ instead of through token, so the break is exactly one of
            // these and no comment can slip in between.
            out_ += pick({"\n", "\r\n", " \n  ", "\n\n", "\r", " ", "  ", "\t"});
            out_ += pick({"'line'", "'b'", "''"});
            if (chance(30)) {
                out_ += pick({"\n", " "});
                out_ += "'third'";
            }
        } else if (r < 92) {
            // A dollar-quoted body ends only at its own tag, so the inner $$ pair does not close
            // $fn$, and $$$$ is an empty constant.
            token(pick({"$$x$$", "$$ a, b; from $$", "$fn$ body $$ inner $$ $fn$",
                        "$a$\nmulti\r\nline\n$a$", "$$$$"}));
        } else {
            token(pick({"{{ var }}", "{{ x | default('a') }}", "{# note #}", "{{\nmulti\n}}",
                        "{% raw %}"}));
        }
    }

    // The end point of the grammar: nothing it calls leads back to expr or query, so falling back
    // to an atom stops the recursion.
    void atom() {
        const int r = below(100);
        if (r < 35)
            name();
        else if (r < 55)
            stringConstant();
        else if (r < 75)
            token(pick({"1", "42", "1.5", ".5", "1.5e3", "1e-5", "2E+10", "0x1F", "1_000", "3.",
                        "100.00", "0"}));
        else if (r < 85)
            token(pick({"$1", "$2", ":name", ":v1", "?", "@v", "@@version"}));
        else if (r < 92)
            keyword(pick({"null", "true", "false", "current_date", "default"}));
        else if (r < 96) {
            keyword(pick({"interval", "date", "timestamp"}));
            token(pick({"'1 day'", "'2026-01-01'", "'30 days'"}));
        } else {
            token(pick({"{% if x %}", "{{ n }}", "{# c #}"}));
        }
    }

    // These go through token, so like and ilike stay lower case even in an upper-case statement.
    void op() {
        token(pick({"=",  "<>",  "!=",  ">=",  "<=", "<",  ">",    "||",   "@>",
                    "<@", "|@|", "->>", "#>>", "~*", "!~", "&&",   "-|-",  "%",
                    "^",  "+",   "-",   "*",   "/",  "->", "like", "ilike"}));
    }

    // Takes a pointer to a rule of the form void(int) and hands every item the same depth, so
    // callers add 1 themselves where the items should nest deeper. The comma goes before each item
    // but the first; a count of 0 writes nothing.
    void list(int count, void (Generator::*item)(int), int depth) {
        for (int k = 0; k < count; ++k) {
            if (k) punct(",");
            (this->*item)(depth);
        }
    }

    void call(int depth) {
        token(pick({"coalesce", "sum", "max", "lower", "generate_series", "f", "count", "round",
                    "numeric", "jsonb_build_object", "nullif"}));
        punct("(");
        // The inner chance sets the upper limit: 1 to 3 arguments in 80% of the filled lists, 1 to
        // 12 in the rest. In 15% of calls the brackets stay empty.
        if (chance(85)) list(1 + below(chance(20) ? 12 : 3), &Generator::expr, depth + 1);
        punct(")");
    }

    void window(int depth) {
        keyword("over");
        // Refers to a named window. Whether select defines w in a window clause is rolled
        // separately, so the name may have no definition.
        if (chance(20)) return token("w");
        punct("(");
        // The three parts are rolled apart but keep the order SQL demands. All are missing in 0.3
        // * 0.3 * 0.6 = 5.4% of brackets, which gives over ().
        if (chance(70)) {
            keywords("partition by");
            list(1 + below(3), &Generator::expr, depth + 1);
        }
        if (chance(70)) orderItems(depth + 1);
        if (chance(40))
            keywords(pick({"rows between unbounded preceding and current row",
                           "range between 1 preceding and 1 following", "rows 3 preceding",
                           "groups between current row and unbounded following"}));
        punct(")");
    }

    void caseExpression(int depth) {
        keyword("case");
        // With an operand this is the form that compares it with each when value; without one,
        // each when stands alone. The arms are not matched to this choice, so both forms can hold
        // conditions or plain expressions.
        if (chance(30)) expr(depth + 1);
        for (int k = 1 + below(4); k > 0; --k) {
            keyword("when");
            if (chance(70))
                condition(depth + 1);
            else
                expr(depth + 1);
            keyword("then");
            expr(depth + 1);
        }
        if (chance(60)) {
            keyword("else");
            expr(depth + 1);
        }
        keyword("end");
    }

    void expr(int depth) {
        // From depth 3 on the result is always an atom, which bounds nesting through expr; at
        // lower depths 60% are atoms at once.
        if (depth > 2 || chance(60)) return atom();
        // Rolls 15 to 21 fall to default and give an atom too. At depth 0 or 1 that makes 0.6 +
        // 0.4 * 7 / 22, about 73% atoms in all.
        switch (below(22)) {
            case 0:
            case 1:
                expr(depth + 1);
                op();
                expr(depth + 1);
                break;
            case 2:
            case 3:
                call(depth);
                break;
            case 4:
                punct("(");
                expr(depth + 1);
                punct(")");
                break;
            case 5:
                caseExpression(depth);
                break;
            case 6:
                token(pick({"count", "sum", "row_number", "rank", "lag"}));
                punct("(");
                token(pick({"*", "amount", "x"}));
                punct(")");
                // SQL wants filter before over, so it has to be written ahead of the window call.
                if (chance(30)) {
                    keyword("filter");
                    punct("(");
                    keyword("where");
                    condition(depth + 1);
                    punct(")");
                }
                window(depth);
                break;
            case 7:
                keyword("cast");
                punct("(");
                expr(depth + 1);
                keyword("as");
                type();
                punct(")");
                break;
            case 8:
                atom();
                token("::");
                type();
                break;
            case 9:
                keyword("array");
                punct("[");
                list(1 + below(5), &Generator::expr, depth + 1);
                punct("]");
                break;
            case 10:
                token(pick({"extract", "substring", "trim", "position", "overlay"}));
                punct("(");
                name();
                keyword(pick({"from", "for", "in", "placing"}));
                expr(depth + 1);
                if (chance(40)) {
                    keyword("for");
                    atom();
                }
                punct(")");
                break;
            case 11:
                // From depth 2 on an atom takes the subquery's place, so subqueries made by these
                // two cases start at depth 0 or 1.
                if (depth > 1) return atom();
                // keyword, unlike keywords, takes not exists as one piece, so the space inside it
                // stays a single space.
                keyword(pick({"exists", "not exists", "array"}));
                subquery(depth);
                break;
            case 12:
                if (depth > 1) return atom();
                subquery(depth);
                break;
            case 13:
                token("percentile_cont");
                punct("(");
                token("0.5");
                punct(")");
                keywords("within group");
                punct("(");
                orderItems(depth + 1);
                punct(")");
                break;
            case 14:
                // The empty choice writes just a gap and leaves a row without its keyword. It
                // still reads as a row because the list below has at least two items.
                keyword(pick({"row", ""}));
                punct("(");
                list(2 + below(3), &Generator::expr, depth + 1);
                punct(")");
                break;
            default:
                atom();
                break;
        }
    }

    void type() {
        // keywords splits numeric(10, 3) at its space, so a gap of any shape, even a comment, can
        // fall inside the brackets.
        keywords(pick({"int", "text", "numeric(10, 3)", "varchar(20)", "timestamptz", "bigint[]",
                       "double precision", "jsonb"}));
    }

    void predicate(int depth) {
        switch (below(10)) {
            case 0:
                expr(depth);
                keyword(pick({"between", "not between"}));
                expr(depth + 1);
                // This and belongs to between and does not join two conditions; a parser that
                // splits conditions at and has to tell the two apart.
                keyword("and");
                expr(depth + 1);
                break;
            case 1:
            case 2:
                expr(depth);
                keyword(pick({"in", "not in"}));
                punct("(");
                if (chance(25)) {
                    query(depth + 1);
                } else {
                    // In 15% of cases the list has 20 to 59 atoms, otherwise 1 to 5. The loop is
                    // written out because atom takes no depth and so does not fit list.
                    const int n = chance(15) ? 20 + below(40) : 1 + below(5);
                    for (int k = 0; k < n; ++k) {
                        if (k) punct(",");
                        atom();
                    }
                }
                punct(")");
                break;
            case 3:
                expr(depth);
                keywords(
                    pick({"is null", "is not null", "is distinct from", "is not distinct from"}));
                // The last letter tells which phrase was written: from ends in m and needs a
                // right-hand side, null does not. Both letter cases are tested because keyword may
                // have raised it.
                if (out_.back() == 'm' || out_.back() == 'M') expr(depth + 1);
                break;
            case 4:
                keyword("not");
                // Stacked nots end by chance, not by depth: each level has a 1 in 10 chance of
                // another, so a second not follows the first once in ten times.
                predicate(depth + 1);
                break;
            default:
                expr(depth);
                op();
                expr(depth + 1);
                break;
        }
    }

    void condition(int depth) {
        // Past depth 2 there is a single term. Otherwise there are 1 to 3, or 1 to 8 in a fifth of
        // the cases.
        const int n = depth > 2 ? 1 : 1 + below(chance(20) ? 8 : 3);
        for (int k = 0; k < n; ++k) {
            // The upper-case AND stays that way in a lower-case statement, since keyword raises
            // letters but never lowers them.
            if (k) keyword(pick({"and", "or", "AND"}));
            // The roll comes first, so it uses up a draw even at depth 4 and beyond, where no more
            // brackets are opened. Swapping the two tests would shift the draws that follow.
            if (chance(15) && depth < 4) {
                punct("(");
                condition(depth + 1);
                punct(")");
            } else {
                predicate(depth + 1);
            }
        }
    }

    // --- queries -------------------------------------------------------------

    void subquery(int depth) {
        punct("(");
        // The added level is what lets nested queries end, because query switches to its short
        // form above depth 2.
        query(depth + 1);
        punct(")");
    }

    void selectItem(int depth) {
        if (chance(10)) return token(pick({"*", "t.*"}));
        expr(depth);
        if (chance(30)) {
            if (chance(60)) keyword("as");
            token(pick({"total", "n", "tier", "\"Label\"", "rank"}));
        }
    }

    void orderItem(int depth) {
        expr(depth);
        if (chance(30)) keyword(pick({"asc", "desc"}));
        if (chance(10)) keywords(pick({"nulls first", "nulls last"}));
    }
    void orderItems(int depth) {
        keywords("order by");
        list(1 + below(3), &Generator::orderItem, depth);
    }

    void tableRef(int depth) {
        const int r = below(10);
        if (r < 6) {
            name();
        } else if (r < 8 && depth < 3) {
            if (chance(20)) keyword("lateral");
            subquery(depth);
        } else {
            call(depth);
        }
        if (chance(40)) {
            if (chance(40)) keyword("as");
            token(pick({"t", "o", "c", "s", "n1", "all_nations"}));
        }
    }

    void from(int depth) {
        keyword("from");
        tableRef(depth);
        // Up to 3 more tables at depth 0 but at most 1 deeper down, which holds back the growth of
        // nested queries.
        for (int k = below(depth > 0 ? 2 : 4); k > 0; --k) {
            if (chance(40)) {
                punct(",");
                tableRef(depth);
                continue;
            }
            keywords(pick({"join", "inner join", "left join", "left outer join", "right join",
                           "full join", "cross join", "natural join", "join lateral"}));
            // The bracketed join carries its own on clause; the outer join goes on to the steps
            // below for its own.
            if (chance(10)) {
                punct("(");
                tableRef(depth);
                keyword("join");
                tableRef(depth);
                keyword("on");
                condition(depth + 1);
                punct(")");
            } else {
                tableRef(depth);
            }
            // Searches the last 40 bytes for the word cross and, on a hit, writes no on or using.
            // Sizes are unsigned, so the start has to be clamped: with 25 bytes written it is 0
            // instead of a huge number, with 100 it is 60.
            if (out_.find("cross", out_.size() > 40 ? out_.size() - 40 : 0) != std::string::npos)
                continue;
            if (chance(80)) {
                keyword("on");
                condition(depth + 1);
            } else {
                keyword("using");
                punct("(");
                list(1 + below(2), &Generator::nameItem, depth);
                punct(")");
            }
        }
    }
    // Gives name the void(int) form that list needs; the depth is ignored because names do not
    // nest.
    void nameItem(int) { name(); }

    // Most clauses are rolled independently but written in a fixed order. having is tied to group
    // by here, while offset can appear without limit.
    void select(int depth) {
        keyword("select");
        if (chance(15)) {
            if (tsql() && chance(50))
                keywords(pick({"top 10", "top 5 percent", "top 3 with ties"}));
            else
                keyword(pick({"distinct", "all"}));
            // distinct ends in t and all in l, so the last byte shows which was written. Only
            // after a lower-case t can an on list follow.
            if (!tsql() && chance(20) && out_.back() == 't') {
                keyword("on");
                punct("(");
                name();
                punct(")");
            }
        }
        list(1 + below(chance(10) ? 12 : 3), &Generator::selectItem, depth);
        if (chance(3)) {
            keyword("into");
            token("v");
        }
        if (chance(85)) from(depth);
        where(depth, 60);
        if (chance(20)) {
            keywords("group by");
            if (chance(20)) {
                keyword(pick({"rollup", "cube"}));
                punct("(");
                list(2, &Generator::nameItem, depth);
                punct(")");
            } else {
                list(1 + below(3), &Generator::expr, depth + 1);
            }
            if (chance(50)) {
                keyword("having");
                condition(depth);
            }
        }
        if (chance(5)) {
            keyword("window");
            token("w");
            keyword("as");
            punct("(");
            keywords("partition by");
            name();
            punct(")");
        }
        if (chance(30)) orderItems(depth);
        if (chance(20)) {
            keyword("limit");
            atom();
            // MySQL also accepts limit 5, 10, where the first number is the offset and the second
            // the row count.
            if (mysql() && chance(40)) {
                punct(",");
                atom();
            }
        }
        if (chance(8)) {
            keyword("offset");
            atom();
        }
        if (chance(5)) keywords(pick({"fetch first 5 rows only", "fetch next 1 row with ties"}));
        if (chance(5))
            keywords(pick(
                {"for update", "for share", "for update of t nowait", "for update skip locked"}));
    }

    void where(int depth, int percent) {
        // The roll is made in here, so callers need no test of their own and just pass the odds,
        // such as 60 from select and 70 from update.
        if (!chance(percent)) return;
        keyword("where");
        condition(depth);
    }

    void values(int depth) {
        keyword("values");
        for (int k = 1 + below(3); k > 0; --k) {
            punct("(");
            list(1 + below(4), &Generator::expr, depth + 1);
            punct(")");
            // k counts down, so k > 1 means another row follows: with 3 rows, commas come after k
            // = 3 and k = 2 but not after k = 1.
            if (k > 1) punct(",");
        }
    }

    void queryBody(int depth) {
        // The rolls are taken in turn: 10% values, then 8% of the other 90%, or 7.2%, a bracketed
        // query while depth is below 3, and 82.8% select.
        if (chance(10))
            values(depth);
        else if (chance(8) && depth < 3)
            subquery(depth);
        else
            select(depth);
    }

    void query(int depth) {
        // Stops nested queries: above depth 2 the whole query is select and one atom, with no
        // clause that could nest again.
        if (depth > 2) {
            keyword("select");
            return atom();
        }
        if (chance(depth == 0 ? 25 : 8)) {
            keyword("with");
            if (chance(20)) keyword("recursive");
            for (int k = 1 + below(3); k > 0; --k) {
                token(pick({"recent", "cte", "x"}));
                if (chance(20)) {
                    punct("(");
                    list(2, &Generator::nameItem, depth);
                    punct(")");
                }
                keyword("as");
                if (chance(10)) keywords(pick({"materialized", "not materialized"}));
                subquery(depth);
                if (k > 1) punct(",");
            }
        }
        queryBody(depth);
        // Further operands come from queryBody and not from query, so a with list never directly
        // follows union unless the operand is a bracketed query.
        for (int k = chance(15) ? 1 + below(2) : 0; k > 0; --k) {
            keywords(pick({"union", "union all", "intersect", "except", "union distinct"}));
            queryBody(depth);
        }
    }

    // --- statements ----------------------------------------------------------

    void returning(int depth) {
        if (!chance(30)) return;
        keyword("returning");
        list(1 + below(3), &Generator::selectItem, depth);
    }

    void statement() {
        // Rolled again for each statement and before its first word, so one text can hold
        // upper-case and lower-case statements side by side.
        upper_ = chance(30);
        // Rolls 15 to 23 fall to default, so 9 of 24 statements are plain queries. The choice does
        // not look at the dialect.
        switch (below(24)) {
            case 0:
            case 1:
                keywords("insert into");
                name();
                if (chance(70)) {
                    punct("(");
                    list(1 + below(5), &Generator::nameItem, 0);
                    punct(")");
                }
                if (chance(70))
                    values(0);
                else
                    query(1);
                if (chance(30)) {
                    keywords("on conflict");
                    punct("(");
                    name();
                    punct(")");
                    if (chance(50)) {
                        keywords("do update set");
                        assignments();
                    } else {
                        keywords("do nothing");
                    }
                }
                returning(0);
                break;
            case 2:
            case 3:
                keyword("update");
                tableRef(0);
                keyword("set");
                assignments();
                if (chance(30)) from(0);
                where(0, 70);
                returning(0);
                break;
            case 4:
                keywords("delete from");
                name();
                if (chance(20)) {
                    keyword("using");
                    tableRef(0);
                }
                where(0, 70);
                returning(0);
                break;
            case 5:
                keywords("merge into");
                tableRef(0);
                keyword("using");
                tableRef(0);
                keyword("on");
                condition(1);
                keywords("when matched");
                if (chance(40)) {
                    keyword("and");
                    condition(2);
                }
                keywords("then update set");
                assignments();
                keywords("when not matched then insert");
                punct("(");
                list(2, &Generator::nameItem, 0);
                punct(")");
                values(1);
                if (chance(40)) keywords("when matched then delete");
                break;
            case 6:
                keywords(pick({"create table", "create table if not exists", "create temp table"}));
                name();
                if (chance(25)) {
                    keyword("as");
                    query(0);
                    // Leaves the switch, since a table made from a query gets no column list here.
                    break;
                }
                punct("(");
                for (int k = 1 + below(5); k > 0; --k) {
                    token(pick({"id", "at", "who", "what"}));
                    keywords(pick({"bigserial primary key", "timestamptz not null default now()",
                                   "text", "jsonb", "numeric(10, 2) check (x > 0)"}));
                    if (k > 1) punct(",");
                }
                if (chance(40)) {
                    punct(",");
                    keywords("constraint who_len check");
                    punct("(");
                    condition(2);
                    punct(")");
                }
                punct(")");
                break;
            case 7:
                keywords(pick({"create view", "create or replace view", "create materialized view",
                               "create temp view"}));
                name();
                if (chance(20)) {
                    punct("(");
                    list(2, &Generator::nameItem, 0);
                    punct(")");
                }
                keyword("as");
                query(0);
                break;
            case 8:
                keywords(pick({"explain", "explain analyze", "explain analyze verbose",
                               "explain (format json, costs off)"}));
                query(0);
                break;
            case 9:
                keywords("prepare p");
                if (chance(50)) keywords("(int, text)");
                keyword("as");
                query(0);
                break;
            case 10:
                keywords(pick({"declare c cursor for", "declare c scroll cursor with hold for"}));
                query(0);
                break;
            case 11:
                keyword("copy");
                subquery(0);
                keywords(pick({"to stdout", "to stdout with (format csv)"}));
                break;
            case 12:
                keywords(pick({"alter table t add column x int", "grant select on t to u",
                               "drop table if exists t", "set search_path = a, b", "begin",
                               "commit", "vacuum t", "truncate t", "analyze t"}));
                if (chance(30)) stringConstant();
                break;
            case 13:
                function();
                break;
            case 14:
                values(0);
                break;
            default:
                query(0);
                break;
        }
    }

    void assignments() {
        for (int k = 1 + below(3); k > 0; --k) {
            name();
            token("=");
            expr(1);
            if (k > 1) punct(",");
        }
    }

    void function() {
        keywords(pick({"create function", "create or replace function", "create procedure"}));
        token("f");
        punct("(");
        keywords("a int");
        punct(")");
        // The MySQL body is made of bare statements, so the semicolons between begin and end do
        // not end the function. It can appear with or without the delimiter lines that statements
        // may write around it.
        if (mysql()) {
            keyword("begin");
            for (int k = 1 + below(3); k > 0; --k) {
                query(1);
                punct(";");
            }
            keyword("end");
            return;
        }
        keywords("returns int language sql");
        if (chance(50)) {
            keyword("as");
            token(pick(
                {"$$ select a + 1 $$", "$body$\nbegin\n  return a;\nend\n$body$", "'select 1'"}));
        } else {
            // This body is not quoted either: its semicolons lie inside the function, which runs
            // on to end.
            keywords("begin atomic");
            for (int k = 1 + below(3); k > 0; --k) {
                query(1);
                punct(";");
            }
            keyword("end");
        }
    }

    void statements() {
        // gap adds no comment while the text is empty, so a leading comment has to be made here.
        // The gap after it then works as usual.
        if (chance(15)) {
            comment();
            gap();
        }
        // Rolled once for the whole text, since the line that changes the delimiter and the one
        // that restores it must come as a pair.
        const bool delimiter = mysql() && chance(15);
        if (delimiter) out_ += "delimiter //\n";
        // below(1) is 0, so 60% of texts get one statement at once, and so does a quarter of the
        // other 40%: 70% in all. The rest have 2 to 4.
        for (int k = 1 + below(chance(40) ? 4 : 1); k > 0; --k) {
            statement();
            if (delimiter) {
                punct("//");
            } else if (k > 1 || chance(40)) {
                // Without a changed delimiter, a semicolon is always written between statements;
                // after the last one it appears 40% of the time.
                punct(";");
            }
            if (chance(15)) {
                out_ += pick({" ", ""});
                // The line comment brings its own line break; without it the next statement could
                // become part of the comment.
                out_ += pick({"/* after */", "-- after\n", "{# after #}"});
            }
            if (k > 1) {
                out_ += pick({"\n", "\n\n", " ", "\r\n", "\n\n\n", ""});
                // Added right behind the separator, which may be a space or nothing, so go can
                // share a line with the statement before it.
                if (tsql() && chance(30)) out_ += "go\n";
            }
        }
        if (delimiter) out_ += "\ndelimiter ;\n";
        if (chance(20)) out_ += pick({" ", "\n", "\r\n", "\n\n", "\t \n"});
    }

    // --- broken text ---------------------------------------------------------

    void breakText() {
        // The test for empty text has to be made in every round: a cut at position 0 leaves
        // nothing, and the next round would take a remainder by zero.
        for (int k = 1 + below(4); k > 0 && !out_.empty(); --k) {
            // This is a byte offset, not a character position, so an edit can fall inside the two
            // UTF-8 bytes of é and leave half of it.
            const std::size_t at = next() % out_.size();
            switch (below(6)) {
                case 0:
                    // Removes 1 to 10 bytes; near the end erase stops at the last byte by itself.
                    out_.erase(at, 1 + next() % 10);
                    break;
                case 1:
                    out_.insert(at,
                                pick({"(",  ")",  "'",       "\"",     "`",       "[",     "]",
                                      "$$", "/*", "*/",      "--",     "{{",      "}}",    "{%",
                                      ";",  ",",  "select ", " from ", " case ",  " end ", " and ",
                                      "e'", "$1", "\\",      "$a$",    " where ", "union", "\n"}));
                    break;
                case 2:
                    // Cuts the text off here, possibly in the middle of a token. at is below the
                    // size, so at least one byte is lost.
                    out_.resize(at);
                    break;
                case 3: {
                    const std::size_t n = next() % 20;
                    // substr returns a new string, so the insert does not read from the buffer it
                    // is changing. Close to the end it copies fewer than n bytes, and n itself can
                    // be 0.
                    out_.insert(at, out_.substr(next() % out_.size(), n));
                    break;
                }
                case 4:
                    out_[at] = static_cast<char>(next() & 0xFF);
                    break;
                default:
                    out_.insert(at, std::string(1 + below(20), pick({"(", ")"})[0]));
                    break;
            }
        }
    }

    // --- byte soup -----------------------------------------------------------

    void soup() {
        // Pieces are joined without gap, so neighbours can merge: e' followed by x starts a
        // constant that may never be closed. Opening and closing marks are drawn independently, so
        // either can occur without the other.
        for (int k = 1 + below(80); k > 0; --k) {
            const int r = below(100);
            if (r < 15) {
                out_ += static_cast<char>(next() & 0xFF);
            } else if (r < 35) {
                out_ += pick({" ", "\n", "\r\n", "\r", "\t", "  "});
            } else {
                out_ += pick({"select",
                              "from",
                              "where",
                              "(",
                              ")",
                              ",",
                              ";",
                              "'",
                              "\"",
                              "`",
                              "[",
                              "]",
                              "$$",
                              "$a$",
                              "$1",
                              "--",
                              "/*",
                              "*/",
                              "#",
                              "{{",
                              "}}",
                              "{%",
                              "%}",
                              "{#",
                              "#}",
                              "e'",
                              "E'",
                              "U&'",
                              "N'",
                              "x",
                              "1.5e3",
                              "::",
                              "@>",
                              "case",
                              "when",
                              "end",
                              "and",
                              "or",
                              "join",
                              "on",
                              "with",
                              "as",
                              "union",
                              "begin",
                              "atomic",
                              "go",
                              "delimiter",
                              "\\",
                              "values",
                              "insert",
                              "into",
                              "over",
                              "partition by",
                              "order by",
                              ":n",
                              "é"});
            }
        }
    }

    std::uint64_t state_;
    Dialect d_;
    // Some rules read the last bytes back to learn which word was just picked, so nothing may be
    // appended between such a pick and its test.
    std::string out_;
    bool upper_ = false;
};

}  // namespace

// The multiplier is odd, so different seeds stay different modulo 2^64. Kind and dialect are added
// so that one seed gives each pair its own starting state, as long as dialect values stay below
// 7919: a kind of value 2 and a dialect of value 1 add 15838 + 1 = 15839.
std::string generateText(std::uint64_t seed, Dialect dialect, TextKind kind) {
    return Generator(seed * 0x2545F4914F6CDD1DULL + static_cast<std::uint64_t>(kind) * 7919 +
                         static_cast<std::uint64_t>(dialect),
                     dialect)
        .text(kind);
}

}  // namespace orvalt::test::layout
