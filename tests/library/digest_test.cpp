// orvalt::normalize and orvalt::fingerprint: every constant form of every
// dialect, pairs of statements that are (and are not) one shape, broken
// statements, fingerprints pinned to fixed values, since a digest kept from
// one run is compared with the next, and the fingerprint read straight from
// the bytes against the walk over stored tokens.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "fingerprints.h"
#include "orvalt/digest.h"
#include "sql_generator.h"

namespace orvalt {
namespace {

Options in(Dialect dialect) {
    Options o;
    o.dialect = dialect;
    return o;
}

constexpr Dialect kStd = Dialect::kStandard;
constexpr Dialect kMy = Dialect::kMySql;
constexpr Dialect kT = Dialect::kTSql;
constexpr Dialect kLite = Dialect::kSqlite;

struct Normalised {
    Dialect dialect;
    std::string_view text;
    std::string_view shape;
};

// Normalising again gives the same text, and the shape has the statement's
// own fingerprint.
void expectShape(const Normalised &c) {
    SCOPED_TRACE(std::string(c.text));
    const Options o = in(c.dialect);
    const std::string shape = normalize(c.text, o);
    EXPECT_EQ(shape, c.shape);
    EXPECT_EQ(normalize(shape, o), shape);
    EXPECT_EQ(fingerprint(shape, o), fingerprint(c.text, o));
}

TEST(Digest, ConstantsOfEveryForm) {
    const Normalised cases[] = {
        {kStd,
         "select 1, 1.5, .5, 1e10, 2.5E-3, 'a', E'b\\'c', B'101', X'ff', N'n', "
         "U&'d\\0061t' UESCAPE '!', $$x$$, $t$y$t$ from t",
         "select $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13 from t"},
        // A string continued on the next line is one constant; booleans and
        // null stay words.
        {kStd, "select 'multi'\n  'line', true, FALSE, null", "select $1, true, FALSE, null"},
        {kStd, "select date '2026-12-25', interval '1 day', '{1}'::int[]",
         "select date $1, interval $2, $3::int[]"},
        // A sign is part of its number where the grammar folds it; a
        // subtraction is not; "=-" is "=" and a sign.
        {kStd, "select -1, x - 2, (- 3), y =-4 from t where a > -5 or b = - /* c */ 6 or c =-/**/7",
         "select $1, x - $2, ($3), y =$4 from t where a > $5 or b = $6 or c = $7"},
        // Numbers follow the statement's own parameters.
        {kStd, "select $1, 'x', $3 where a = :name", "select $1, $4, $3 where a = :name"},
        // Two tokens that would read as one keep a space between them.
        {kStd, "select'a'from t", "select $1 from t"},
        {kMy, "select \"a\", 'b\\'c', `c`, x'0f', 0x1F, b'01', 1.5 from t # c",
         "select $1, $2, `c`, $3, $4, $5, $6 from t"},
        {kMy, "select 1;\ndelimiter //\nselect 2 // select 3 //",
         "select $1;\ndelimiter //\nselect $2 // select $3"},
        {kT, "select N'x', [a b], 0x1F, @p, #tmp.a from t\ngo\nselect 2\ngo",
         "select $1, [a b], $2, @p, #tmp.a from t\ngo\nselect $3"},
        {kT, "select \"name\" from t where x = 'it''s'", "select \"name\" from t where x = $1"},
        {kLite, "select 'a''b', x'ff', 1e3, [n], `b`, $p from t -- c\r x",
         "select $1, $2, $3, [n], `b`, $p from t"},
    };
    for (const Normalised &c : cases) expectShape(c);
}

TEST(Digest, ListsOfConstants) {
    const Normalised cases[] = {
        {kStd, "select * from t where id in (1, 2, 3) and k not in ('a')",
         "select * from t where id in ($1, ...) and k not in ($2, ...)"},
        {kStd, "select * from t where id IN (-1,/* c */ 2)",
         "select * from t where id IN ($1, ...)"},
        // Anything but a constant keeps the list as it is.
        {kStd, "select * from t where id in (a, 1) or id in (select 1)",
         "select * from t where id in (a, $1) or id in (select $2)"},
        {kStd, "insert into t (a, b) values (1, 'x'), (2, 'y'), (3, 'z') returning a",
         "insert into t (a, b) values ($1, $2), ... returning a"},
        {kStd, "insert into t values (1)", "insert into t values ($1), ..."},
        {kStd, "insert into t values (1, now()), (2, now())",
         "insert into t values ($1, now()), ($2, now())"},
        {kStd, "select * from (values (1, 'a'), (2, 'b')) v(n, s)",
         "select * from (values ($1, $2), ...) v(n, s)"},
        // A dot right after the rows stays a token of its own.
        {kStd, "values (1).x", "values ($1), ... .x"},
        {kMy, "values(1), (2)..", "values($1), ... .."},
    };
    for (const Normalised &c : cases) expectShape(c);
}

TEST(Digest, BrokenStatements) {
    const Normalised cases[] = {
        {kStd, "select 'abc", "select $1"},
        {kStd, "select $$abc", "select $1"},  // an unclosed dollar quote runs to the end
        {kStd, "select (1, 'a' from", "select ($1, $2 from"},
        {kStd, "select a in (", "select a in ("},
        {kStd, "select a in (1, 2", "select a in ($1, $2"},
        {kStd, "select a in ()", "select a in ()"},
        {kStd, "values (1), (", "values ($1), ("},
        {kStd, "/* only a comment */ -- and another", ""},
        {kStd, ";;", ""},
        {kStd, "", ""},
        {kStd, "select -", "select -"},
        {kStd, "select 1 /* unterminated", "select $1"},
        {kMy, "select 'a\\", "select $1"},
        {kStd, std::string_view("select '\0', 1\0", 14), std::string_view("select $1, $2\0", 14)},
        // In mysql the comment keeps "--" from starting one of its own.
        {kMy, "select a --/* c */ b, c ---- x", "select a --/* c */ b, c ---- x"},
        {kT, "select #'a', @'b'", "select # $1, @ $2"},
        {kMy, "select a ---- x\n b", "select a ---- x\nb"},
        {kMy, "select 1 ----- x\n 7", "select $1 ----- x\n$2"},
        {kMy, "select a --;", "select a --;"},
    };
    for (const Normalised &c : cases) expectShape(c);
}

struct Pair {
    Dialect leftDialect;
    std::string_view left;
    Dialect rightDialect;
    std::string_view right;
};

TEST(Digest, OneShape) {
    const Pair same[] = {
        {kStd, "select * from t where id = 1", kStd, "SELECT *\n  FROM T\tWHERE ID = 42;"},
        {kStd, "select * from t where id in (1, 2, 3)", kStd, "select * from t where id in (7)"},
        {kStd, "select a from t -- why", kStd, "/* app: x */ select a /* pick */ from t;;"},
        {kStd, "insert into t values (1, 'a')", kStd, "insert into t values (2, 'b'), (3, 'c')"},
        {kStd, "select 'x'\n'y'", kStd, "select $$z$$"},
        {kStd, "select -1, x - 1", kStd, "select 5, x - -2"},
        {kStd, "select \"T\" from t", kStd, "select \"T\" FROM T"},
        {kStd, "select a from t where b = 'x'", kMy, "select a from t where b = \"x\""},
        {kStd, "select 1; select 2;", kT, "select 1\ngo\nselect 2\ngo"},
        {kStd, "select a from t where b = $1", kStd, "select a from t where b = 1"},
    };
    for (const Pair &p : same) {
        SCOPED_TRACE(std::string(p.left) + " | " + std::string(p.right));
        EXPECT_EQ(fingerprint(p.left, in(p.leftDialect)), fingerprint(p.right, in(p.rightDialect)));
    }
    const Pair other[] = {
        {kStd, "select a from t", kStd, "select b from t"},
        {kStd, "select \"a\" from t", kStd, "select \"A\" from t"},
        {kStd, "select \"a\" from t", kStd, "select a from t"},
        {kStd, "select a from t where x = 1", kStd, "select a from t where x = true"},
        {kStd, "select a from t where x = 1", kStd, "select a from t where x = null"},
        {kStd, "select * from t where id in (1, 2)", kStd, "select * from t where id in (1, a)"},
        {kStd, "select * from t where id in (1, 2)", kStd,
         "select * from t where id = any ('{1}')"},
        {kStd, "select 5 - 3", kStd, "select 5, -3"},
        {kStd, "select a from t where b = 1 or c = 2", kStd,
         "select a from t where b = 1 and c = 2"},
        {kStd, "select 1; select 2", kStd, "select 1, 2"},
        {kStd, "select a from t where b = 'x'", kStd, "select a from t where b = \"x\""},
        {kStd, "select 1 from t", kStd, "select $2 from t"},
        {kStd, "insert into t values (1), (2)", kStd, "insert into t values (1, 2)"},
    };
    for (const Pair &p : other) {
        SCOPED_TRACE(std::string(p.left) + " | " + std::string(p.right));
        EXPECT_NE(fingerprint(p.left, in(p.leftDialect)), fingerprint(p.right, in(p.rightDialect)));
    }
}

// Digests written today are compared with those of later versions: these
// values never change.
TEST(Digest, FixedValues) {
    const struct {
        std::string_view text;
        std::string_view hex;
    } cases[] = {
        {"", "2d06800538d394c2"},
        {"select 1", "930a119d09f4476a"},  // XXH3-64 of "select $1"
        {"SELECT * FROM t WHERE id IN (1, 2, 3)", "c975c0df0e7f0902"},
        {"INSERT INTO Audit (who, what) VALUES ('ann', 'login'), ('bob', 'logout')",
         "cea4089725307b0f"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text));
        for (const Dialect d : {kStd, kMy, kT, kLite})
            EXPECT_EQ(fingerprintHex(fingerprint(c.text, in(d))), c.hex);
    }
    EXPECT_EQ(fingerprintHex(0x1), "0000000000000001");
    EXPECT_EQ(fingerprintHex(0xfedcba9876543210), "fedcba9876543210");
}

// A statement of many tokens is hashed in parts; its constants still count
// as nothing and its names as everything.
TEST(Digest, LongStatements) {
    std::string a = "select ";
    std::string b = "select ";
    for (int i = 0; i < 20000; ++i) {
        const std::string n = std::to_string(i);
        a += "c" + n + " + " + n + ", ";
        b += "C" + n + " + '" + n + n + "', ";
    }
    a += "0";
    b += "1";
    EXPECT_EQ(fingerprint(a), fingerprint(b));
    std::string c = a;
    c.replace(c.find("c10000 "), 1, "d");
    EXPECT_NE(fingerprint(a), fingerprint(c));
    EXPECT_EQ(normalize(normalize(b)), normalize(b));
    // Words and quoted names longer than any buffer.
    const std::string word(10000, 'a');
    EXPECT_EQ(fingerprint("select " + word), fingerprint("SELECT " + std::string(10000, 'A')));
    EXPECT_NE(fingerprint("select " + word), fingerprint("select " + word + "b"));
    EXPECT_NE(fingerprint("select \"" + word + "\""),
              fingerprint("select \"" + std::string(10000, 'A') + "\""));
    EXPECT_EQ(fingerprint("select " + word + ", 1"), fingerprint("select " + word + ", 2"));
}

// In the standard dialect most statements are hashed straight from their
// bytes: every form that reading follows, or hands back to the walk over
// stored tokens, gives the walk's value.
void expectBothReadings(std::string_view text) {
    SCOPED_TRACE(std::string(text));
    const Options o = in(kStd);
    EXPECT_EQ(fingerprint(text, o), detail::fingerprintOfTokens(text, o));
}

TEST(Digest, BytesReadAsTokens) {
    const std::string_view cases[] = {
        // Signs: after an operator, "(", ",", ";", a key word or nothing;
        // not after a name, a constant or ")"; "=-" before a number.
        "-1",
        "select -1, - 2, a -3, (-4), 5 -6, f() -7",
        "select a from t where b =-1 and c<>-2",
        "select 1; -2",
        "select a where b between -1 and -2 limit -3",
        "select x -- c\n-1",
        "select a - /* c */ 1, a-b, a - 'x', -'x', -.5, - e",
        "select a+-1, a*--1",
        // Lists after "in" and rows after "values", with signs, strings
        // joined across whitespace, comments, brackets and what breaks them.
        "select a from t where b in (1, -2, 'x' 'y', $$z$$)",
        "a in (-'x')",
        "a IN [1]",
        "a in (1, 2]",
        "a in (1,)",
        "a in ()",
        "a in (1, b)",
        "a in (1 /* c */, 2) -- d",
        "a in",
        "a in (",
        "a in (1",
        "a in (- 1, -x)",
        "a in (1) in (2)",
        "insert into t values (1, 'a'), (-2, 'b'), (3, 'c')",
        "values (1), (2, 3), (x)",
        "values (1), [2]",
        "values (1), 2",
        "values (1),",
        "values (1) , (2) ; values (3)",
        "values (1, 2]",
        "values ((1))",
        "VALUES ( 1 ) , ( 2 )",
        // Strings of every prefix, joined, with UESCAPE; unclosed ones at
        // the end, with whitespace after them; quoted names the same way.
        "select 'a' 'b', E'c\\'d', e'\\'' x, B'01', X'ff', N'n', U&'\\0041' UESCAPE '!', "
        "u&\"n\"",
        "select 'open  \n ",
        "select \"open  \n ",
        "select U&\"open  ",
        "select $$open  ",
        "select $a$ x $a$, $a $b, $1, $1x, $$, $, 1$$ x $$",
        // $N parameters raise the numbers of the constants before and after
        // them; the walk reads them all first.
        "select $3, 1",
        "select 1, $3",
        "select $2, 1, $1",
        "select 1 in ($4)",
        "select $99999999999999999999, 1",
        "select $18446744073709551615, 1, $2, 2",
        // Comments of both forms, nested, unclosed; operators next to them.
        "select /* a /* b */ c */ 1",
        "select 1 /* open",
        "select a--b\rc",
        "select a/**/-1",
        "select a*/* c */1",
        "-- only",
        "/* only */",
        "select a --\r\n from t",
        // Templates are left to the walk; braces that open none are not.
        "select {{ x }} from t",
        "select {% if %} 1",
        "select {a}, {#}",
        "select {",
        // Names, parameters and operators of other forms.
        "select a::int, b := 1, :name, :1, t.*, a.b, 1.5e3, .5, 1e, 1..2, a...b",
        "select \"A\"\"b\", `x`, [y], @v, #t, a->>'k', ?",
        "SELECT ÄÖ, naïve FROM t",
        // Statement ends.
        "select 1;",
        "select 1;;",
        "select 1; ; select 2",
        ";",
        ";;select 1",
        "select 1 go",
        "",
        " \t\r\n ",
        std::string_view("select '\0', \0 1", 16),
    };
    for (const std::string_view text : cases) expectBothReadings(text);
}

// The same on generated statements, broken ones and byte soup.
TEST(Digest, GeneratedTextsReadAsTokens) {
    using test::layout::TextKind;
    for (const TextKind kind : {TextKind::kStatements, TextKind::kBroken, TextKind::kByteSoup})
        for (std::uint64_t seed = 1; seed <= 3000; ++seed)
            expectBothReadings(test::layout::generateText(seed, kStd, kind));
}

}  // namespace
}  // namespace orvalt
