// The modern layout keeps its properties on every text: generated
// statements, broken ones and byte soup from fixed seeds, in each dialect,
// at several widths and with both line ends, and a table of texts at the
// edges. A failing text is shrunk to a few bytes before it is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "layout_properties.h"
#include "orvalt/format.h"
#include "sql_generator.h"
#include "support.h"

namespace orvalt::test::layout {
namespace {

// Each generated seed, edge text and example input is run once per entry here, so a dialect added
// to this list multiplies the number of formatting calls in those tests.
constexpr Dialect kDialects[] = {Dialect::kStandard, Dialect::kMySql, Dialect::kTSql,
                                 Dialect::kSqlite};
// Generated texts pick one width by seed modulo the length of this list, while the example inputs
// run at all of them. Seven entries share no factor with the three-step cycle of line ends in
// checkGenerated, so any 21 seeds in a row pair each width with both line ends. A length divisible
// by three would tie each width to a single line end.
constexpr int kWidths[] = {100, 1, 20, 40, 60, 80, 160};
// Shrinking costs many formatting calls; longer texts are shown as they are.
constexpr std::size_t kShrinkUpTo = 16000;

// Sets only the four options the tests vary; whatever else Options holds stays at its default.
Options optionsFor(Dialect dialect, int width, LineEnd lineEnd) {
    Options o;
    o.layout = Layout::kModern;
    o.dialect = dialect;
    o.width = width;
    o.lineEnd = lineEnd;
    return o;
}

// Checks `text` and on failure reports it shrunk, once per property (the
// rest are counted): a few minimal inputs help more than many long ones.
class Tally {
  public:
    // One Tally covers one family of texts, and "once per property" is counted per Tally: two
    // tests that break the same property each report it.
    explicit Tally(std::string family) : family_(std::move(family)) {}
    // The summary is printed when the Tally goes out of scope at the end of a test, also when
    // nothing failed, so a run shows how many texts were really checked.
    ~Tally() {
        std::printf("[properties] %s: %d texts, %d passed, %d failed\n", family_.c_str(), checked_,
                    checked_ - failed_, failed_);
        // Counts include the failures that check() did not report in full, so these lines add up
        // to failed_.
        for (const auto &[property, count] : byProperty_)
            std::printf("[properties]   %d failed: %s\n", count, property.c_str());
    }

    // `origin` says how to find the text again, such as its seed and dialect or the name of its
    // table row. It is used only in the report and has no effect on the check.
    void check(const std::string &text, const Options &options, const std::string &origin) {
        ++checked_;
        const std::optional<Failure> f = checkProperties(text, options);
        if (!f) return;
        ++failed_;
        // The lookup creates a missing entry at 0 and the increment yields the old value. The
        // first failure of a property sees 0 and goes on to the report; the second sees 1, is
        // counted and returns. This must stay ahead of the shrinking, which would otherwise run
        // for every failing text.
        if (byProperty_[f->property]++ > 0) return;
        std::string shown = text;
        if (text.size() <= kShrinkUpTo)
            shown = shrink(text, [&](std::string_view t) {
                // The same options are used for each candidate as for the full text, since a
                // failure may show only at one width, dialect or line end.
                const std::optional<Failure> g = checkProperties(t, options);
                // The property has to match, not just any failure: a slice cut out of the text can
                // break a different rule, and the shrinker would then end at an input that says
                // nothing about the failure being reported.
                return g && g->property == f->property;
            });
        // ADD_FAILURE marks the test as failed but does not leave it, so the remaining texts are
        // still checked and counted. For a text above kShrinkUpTo both sizes printed are the same.
        ADD_FAILURE() << family_ << " (" << origin << ", " << text.size() << " bytes, shrunk to "
                      << shown.size() << "):\n"
                      << describeFailure(shown, options);
    }

  private:
    std::string family_;
    int checked_ = 0;
    int failed_ = 0;
    // Property name to number of failing texts. The names work as keys because a Failure uses the
    // same short name for every input that breaks it; varying data belongs in its detail.
    std::map<std::string, int> byProperty_;
};

// Runs seeds 1 to `perDialect` in each dialect. Width and line end follow from the seed alone, so
// the seed, dialect and family named in a report are enough to repeat the case.
void checkGenerated(TextKind kind, const char *family, int perDialect) {
    Tally tally(family);
    for (const Dialect dialect : kDialects)
        for (int seed = 1; seed <= perDialect; ++seed) {
            const std::string text = generateText(static_cast<std::uint64_t>(seed), dialect, kind);
            // Seed 1 gives index 1, width 1; seed 7 wraps to index 0, width 100; seed 8 is back at
            // width 1.
            const int width = kWidths[static_cast<std::size_t>(seed) % std::size(kWidths)];
            // Every third seed asks for CR LF. Width 1, for example, comes up at seeds 1, 8 and
            // 15, and of these only 15 is divisible by three.
            const LineEnd lineEnd = seed % 3 == 0 ? LineEnd::kCrLf : LineEnd::kLf;
            tally.check(text, optionsFor(dialect, width, lineEnd),
                        "seed " + std::to_string(seed) + ", " + std::string(dialectName(dialect)));
        }
}

// 700 seeds in four dialects make 2800 texts.
TEST(ModernLayoutProperties, GeneratedStatements) {
    checkGenerated(TextKind::kStatements, "statements", 700);
}

TEST(ModernLayoutProperties, BrokenStatements) {
    checkGenerated(TextKind::kBroken, "broken statements", 400);
}

TEST(ModernLayoutProperties, ByteSoup) {
    checkGenerated(TextKind::kByteSoup, "byte soup", 300);
}

// `times` must not be negative: the cast to size_t would turn it into a huge reservation. Zero
// gives an empty string.
std::string repeated(std::string_view unit, int times) {
    std::string s;
    // Reserving the full length first avoids regrowing the string for the large rows, such as
    // 100000 parentheses.
    s.reserve(unit.size() * static_cast<std::size_t>(times));
    for (int k = 0; k < times; ++k) s += unit;
    return s;
}

struct EdgeText {
    const char *name;
    // A std::string and not a C string, because the nul_bytes row holds NUL bytes inside its text.
    std::string text;
};

// Texts at the edges of the properties, each in every dialect at a narrow
// and the default width.
const std::vector<EdgeText> &edgeTexts() {
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // Two rows depend on how they are spelled: nul_bytes passes its length, 29, since the text
    // would otherwise stop at the first NUL after 9 bytes, and the control byte row splits its
    // literal after \xB0, because the "f" of "from" would be read as another hex digit.
    static const std::vector<EdgeText> kTable = {
        {"empty", ""},
        {"only_whitespace", " \t\r\n \n"},
        {"only_a_line_comment", "-- nothing here"},
        {"line_comment_with_trailing_blanks_at_the_end", "select 1 -- done   \t"},
        {"line_comment_with_trailing_blanks_inside", "select 1, -- one   \n 2"},
        {"line_comment_ended_by_a_lone_cr", "select a -- c\rfrom t"},
        {"unterminated_quote_with_trailing_whitespace", "select 'open  \n  "},
        {"unterminated_block_comment", "select a /* open\n  "},
        {"unterminated_dollar_quote", "select $q$ a, b\n"},
        {"unterminated_template", "select {{ a,\n b"},
        {"continuation_lf", "select 'a'\n'b'"},
        {"continuation_crlf_and_indent", "select 'a'\r\n   'b' as s from t"},
        {"continuation_after_own_line_comment", "select 'a'\n-- between\n'b'"},
        {"same_line_constants", "select 'a' 'b'"},
        {"prefixed_strings", "select E'\\'', B'1', X'F', N'n', U&'d\\0061t', u&\"x\" from t"},
        {"numbers_and_operators", "select 1.5e3+.5*-1e-5, a@>b, c|@|d, e->>'f', g::int from t"},
        {"parameters", "select $1, :name, @v, @@version, ? from t where x = $2"},
        {"templates_everywhere", "{% if x %}select {{ a }},{# b #} c from {{ t }}{% endif %}"},
        {"nul_bytes", std::string("select a,\0b from t\0; select 1", 29)},
        {"semicolon_inside_parentheses", "select (1; select 2)"},
        {"begin_atomic",
         "create function f() returns int language sql begin atomic select 1; "
         "select 2; end; select 3"},
        {"keywords_in_odd_places", "from select where , ) ( order by by group having and or"},
        {"words_glued_to_quotes", "select'a'from\"t\"where'x'='y'"},
        {"blank_lines_between_statements", "select 1;\n\n\n-- c\n\nselect 2;\n\n"},
        {"comment_after_semicolon", "select 1; -- one\nselect 2; /* two */"},
        {"deep_parentheses", repeated("(", 100000) + "x" + repeated(")", 100000)},
        {"deep_sub_selects", repeated("select a from (", 5000) + "t" + repeated(")", 5000)},
        {"long_in_list", "select * from t where k in (" + repeated("1234, ", 20000) + "5)"},
        {"many_joins", "select * from t0" + repeated(" join t on t.a = t0.a", 10000)},
        {"long_word", "select " + repeated("x", 300) + " from t"},
        {"comment_on_its_line_glued_to_a_token", "select (\n/**/x"},
        {"comment_after_parenthesis_then_block", "select (/**/ select 1)"},
        {"comment_ended_by_cr_before_crlf", "select 1 #\r\r\nfrom t -- c\r\r\n"},
        {"number_glued_to_a_dollar_quote", "select 5$$a  b$$"},
        {"byte_after_a_control_byte",
         "select \\\xB0"
         "from t"},
        {"column_named_like_a_directive", "select a, go from t"},
        {"letter_delimiter", "delimiter R\nselect 1 R select 2 R"},
        {"unterminated_quote_ending_in_a_line_break", "select (,'\n"},
        {"comment_after_a_set_operation", "select 1 union all -- both\nselect 2"},
        {"directive_word_after_a_comma",
         "with a as (select 1),delimiter as (select 2),go as (select 3) select 1"},
        {"delimiter_mark_that_opens_a_comment", "delimiter ;x#\nselect  1;select 2"},
        {"delimiter_command_that_starts_with_its_mark", "delimiter del\ndelimiter ;\nselect 1;"},
        {"indented_delimiter_word", "select 1\n  delimiter x\n, 2"},
        {"delimiter_alone_before_its_statement_end", "delimiter r\nselect 1,\ndelimiter \nr"},
        {"delimiter_alone_starting_with_the_mark", "delimiter del\nselect 1\ndelimiter \ndel"},
        {"mark_inside_words_and_operators",
         "delimiter $$\nselect a$$ select b<@/*x*/$$c\ndelimiter /\nselect 1<@/*a*/ 2"},
        {"parameter_before_dollars", "select $1$$ a  b$$, $2$x"},
    };
    return kTable;
}

// Eight checks for each row: four dialects at two widths, all with LF as the line end.
TEST(ModernLayoutProperties, EdgeTexts) {
    Tally tally("edge texts");
    for (const EdgeText &e : edgeTexts())
        for (const Dialect dialect : kDialects)
            for (const int width : {1, 100})
                tally.check(e.text, optionsFor(dialect, width, LineEnd::kLf),
                            std::string(e.name) + ", " + std::string(dialectName(dialect)) +
                                ", width " + std::to_string(width));
}

// The layout's examples (test data), in every dialect, at every width.
TEST(ModernLayoutProperties, ExampleInputs) {
    Tally tally("example inputs");
    // The files are numbered 01 to 10 with two digits. An eleventh example is not picked up until
    // this bound is raised.
    for (int n = 1; n <= 10; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%02d.in.sql", n);
        // Read once per file and then checked 28 times, in four dialects at seven widths.
        const std::string text = readFile(std::string(ORVALT_LAYOUT_DIR) + "/" + name);
        for (const Dialect dialect : kDialects)
            for (const int width : kWidths)
                tally.check(text, optionsFor(dialect, width, LineEnd::kLf),
                            std::string(name) + ", " + std::string(dialectName(dialect)) +
                                ", width " + std::to_string(width));
    }
}

// The mysql client's delimiter command and T-SQL's batch separator.
TEST(ModernLayoutProperties, StatementSeparatorsOfDialects) {
    // The separators are dialect forms, so each text is checked only in the dialect it belongs to.
    // The second mixes LF and CR LF in its input and writes "go" in both cases, with CR LF asked
    // for in the output.
    Tally tally("statement separators");
    tally.check(
        "delimiter //\ncreate procedure p() begin select 1; select 2; end //\n"
        "delimiter ;\nselect 3;",
        optionsFor(Dialect::kMySql, 100, LineEnd::kLf), "mysql delimiter");
    tally.check("select 1\ngo\nselect 2\r\nGO\r\nselect 3",
                optionsFor(Dialect::kTSql, 100, LineEnd::kCrLf), "tsql go");
}

// The reference tokenizer itself, so that a fault in it does not hide a
// fault of the engine: each row is a text and the tokens it holds.
struct TokenCase {
    const char *name;
    Dialect dialect;
    std::string text;
    // The exact bytes of the expected tokens, in order. Whitespace between tokens has no entry,
    // and token kinds are not compared.
    std::vector<std::string> tokens;
};

TEST(ModernLayoutProperties, ReferenceTokenizer) {
    // Several rows pin down rules that are easy to break. A dollar tag cannot start with a digit,
    // so "$1$ x$$" reads as "$1", "$" and the word "x$$", while "$2$$ y$$" is a parameter and then
    // a quote. "[a]]b]" is one name in T-SQL, but in SQLite it ends at the first bracket. A lone
    // CR ends a line comment in the standard dialect, not in MySQL or SQLite.
    const std::vector<TokenCase> cases = {
        {"words_numbers_operators",
         Dialect::kStandard,
         "a1 1.5e3 .5 1e-5 x@>y ::int $1 :n v$s",
         {"a1", "1.5e3", ".5", "1e-5", "x", "@>", "y", "::", "int", "$1", ":n", "v$s"}},
        {"operator_run_stops_at_comment",
         Dialect::kStandard,
         "a+-- c\nb*/* d */e",
         {"a", "+", "-- c", "b", "*", "/* d */", "e"}},
        {"prefixed_strings",
         Dialect::kStandard,
         "E'a\\'b' b'1' X'F' N'n' U&'x' U&\"y\" some'z'",
         {"E'a\\'b'", "b'1'", "X'F'", "N'n'", "U&'x'", "U&\"y\"", "some", "'z'"}},
        {"doubled_quotes",
         Dialect::kStandard,
         "'it''s' \"a\"\"b\" 'back\\'",
         {"'it''s'", "\"a\"\"b\"", "'back\\'"}},
        {"dollar_quotes",
         Dialect::kStandard,
         "$$a$$ $t$ $$ $t$ $1$ x$$ $2$$ y$$ $3a$$",
         {"$$a$$", "$t$ $$ $t$", "$1", "$", "x$$", "$2", "$$ y$$", "$3a$$"}},
        {"parameter_glued_to_dollars_without_dollar_quotes",
         Dialect::kMySql,
         "$1$$ x",
         {"$1$$", "x"}},
        {"nested_comment", Dialect::kStandard, "/* a /* b */ c */ d", {"/* a /* b */ c */", "d"}},
        {"mysql_comment_does_not_nest",
         Dialect::kMySql,
         "/* a /* b */ c */",
         {"/* a /* b */", "c", "*/"}},
        {"sqlite_forms",
         Dialect::kSqlite,
         "[a]]b] `c``d` \"e\" #f -- g\rh\ni",
         {"[a]", "]", "b", "]", "`c``d`", "\"e\"", "#", "f", "-- g\rh", "i"}},
        {"mysql_forms",
         Dialect::kMySql,
         "# h\n`a``b` 'it\\'s' \"d\\\"q\"",
         {"# h", "`a``b`", "'it\\'s'", "\"d\\\"q\""}},
        {"tsql_brackets_and_temp_names",
         Dialect::kTSql,
         "[a]]b] [x y] #t ##u E'x'",
         {"[a]]b]", "[x y]", "#t", "##u", "E", "'x'"}},
        {"standard_brackets_group", Dialect::kStandard, "a[1] @v", {"a", "[", "1", "]", "@", "v"}},
        {"mysql_dash_comment_needs_a_blank",
         Dialect::kMySql,
         "a--x\n-- y\rz\n$$",
         {"a", "--", "x", "-- y\rz", "$", "$"}},
        {"dollar_quote_after_dollar_quote", Dialect::kStandard, "$$$$$$ x", {"$$$$", "$$ x"}},
        {"lone_cr_ends_a_comment", Dialect::kStandard, "-- a\rb", {"-- a", "b"}},
        {"templates",
         Dialect::kMySql,
         "{{ a }}{% b %}{# c #}{x",
         {"{{ a }}", "{% b %}", "{# c #}", "{", "x"}},
        {"unterminated_runs_to_the_end", Dialect::kStandard, "a 'b c\n d", {"a", "'b c\n d"}},
        {"mysql_delimiter",
         Dialect::kMySql,
         "delimiter //\nselect 1; end //\n",
         {"delimiter", "//", "select", "1", ";", "end", "//"}},
        {"parameters_and_casts",
         Dialect::kTSql,
         "@v @@x a::b c:=d",
         {"@v", "@@x", "a", "::", "b", "c", ":=", "d"}},
    };
    for (const TokenCase &c : cases) {
        std::vector<std::string> got;
        // Tokens carry offsets only, so their bytes are cut out of the row's own text; `end` is
        // exclusive, which makes the length end minus begin.
        for (const Token &t : tokenize(c.text, c.dialect))
            got.push_back(c.text.substr(t.begin, t.end - t.begin));
        EXPECT_EQ(got, c.tokens) << c.name;
    }
}

// The checks themselves catch each fault: a wrong output made by hand for
// an input gives the property it breaks.
struct WrongOutput {
    std::string input;
    std::string output;
    // The line end asked for in the options, not the one found in `output`. The two line end rows
    // work by making these disagree.
    LineEnd lineEnd;
    // Compared as a whole string with Failure::property, so rewording a property in the checks
    // means changing it here too.
    const char *property;
};

TEST(ModernLayoutProperties, ChecksCatchWrongOutputs) {
    // One output can break several rules, so a row also fixes which one is named: splitting E'x'
    // into E 'x' puts whitespace inside a token, yet the protected region is what must be
    // reported. The last row has a correct text and fails only for its positions.
    const std::vector<WrongOutput> cases = {
        {"select a", "select b", LineEnd::kLf, "only whitespace changes"},
        {"select a", "select a;", LineEnd::kLf, "only whitespace changes"},
        {"select 'a  b'", "select 'a b'", LineEnd::kLf, "protected region kept byte for byte"},
        {"select /* x\r\n */ 1", "select /* x\n */ 1", LineEnd::kLf,
         "protected region kept byte for byte"},
        {"select {{ a  }}", "select {{ a }}", LineEnd::kLf, "protected region kept byte for byte"},
        {"select 1.5e3", "select 1.5 e3", LineEnd::kLf, "no whitespace inside a token"},
        {"select $1", "select $\n1", LineEnd::kLf, "no whitespace inside a token"},
        {"select a @> b", "select a @\n> b", LineEnd::kLf, "no whitespace inside a token"},
        {"select E'x'", "select E 'x'", LineEnd::kLf, "protected region kept byte for byte"},
        {"select a b", "select ab", LineEnd::kLf, "whitespace between two tokens stays"},
        {"select 'a'\n'b'", "select 'a' 'b'", LineEnd::kLf,
         "a string continuation keeps its line break, and only it"},
        {"select 'a' 'b'", "select 'a'\n'b'", LineEnd::kLf,
         "a string continuation keeps its line break, and only it"},
        {"select 1 -- c\n, 2", "select 1 -- c , 2", LineEnd::kLf, "a line comment ends its line"},
        {"select 1 /* c */", "select 1\n/* c */", LineEnd::kLf,
         "a comment after a token stays on its line"},
        {"select 1\n/* c */", "select 1 /* c */", LineEnd::kLf,
         "a comment that began a line stands on its own line"},
        {"select 1,\n2", "select 1,\n\n2", LineEnd::kLf, "no blank line the input did not have"},
        {"select a", "select a ", LineEnd::kLf, "no leading or trailing whitespace"},
        {"select a,\nb", "select a, \nb", LineEnd::kLf, "no line ends with whitespace"},
        {"select a,b", "select a,\r\nb", LineEnd::kLf, "line ends are LF"},
        {"select a,b", "select a,\nb", LineEnd::kCrLf, "line ends are CR LF"},
        {"select a", "select a", LineEnd::kLf, "positions kept"},
    };
    for (const WrongOutput &c : cases) {
        // No positions are filled in for any row. The other rows can give their own property only
        // while the checks of the text come before the check of positions.
        Result r;
        r.code = Code::kFormatted;
        r.text = c.output;
        r.statements = 1;
        Options o = optionsFor(Dialect::kStandard, 100, c.lineEnd);
        // checkOutput is called directly because checkProperties formats the input itself and
        // would never see the output made by hand.
        const std::optional<Failure> f = checkOutput(c.input, o, r);
        // When no check fires, "none" is compared instead, so a wrong output that slips through
        // fails its row with a readable message and an empty optional is not dereferenced.
        EXPECT_EQ(f ? f->property : "none", c.property)
            << literal(c.input) << " -> " << literal(c.output);
    }
}

}  // namespace
}  // namespace orvalt::test::layout
