// The modern layout through orvalt::format: the worked examples, a table of
// its constructs, positions, and the inputs that must not cost more than
// their length.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "orvalt/format.h"

namespace orvalt {
namespace {

// Fills in the options for the modern layout and hands them to format. The line end defaults to LF
// so that a result can be compared with the raw string constants and the example files below as
// they stand. The arguments are positional, so a CR LF check has to pass width and dialect too.
// Options not set here keep their own defaults, which is why the position test fills in its own
// Options.
Result modern(std::string_view text, int width = kDefaultWidth,
              Dialect dialect = Dialect::kStandard, LineEnd lineEnd = LineEnd::kLf) {
    Options o;
    o.layout = Layout::kModern;
    o.width = width;
    o.dialect = dialect;
    o.lineEnd = lineEnd;
    return format(text, o);
}

std::string readFile(const std::string &path) {
    // Binary mode keeps the bytes as they are on disk; in text mode Windows would turn CR LF into
    // LF and the byte-exact comparisons would no longer see the real line ends. A path that cannot
    // be opened throws nothing: no bytes are copied and the result is an empty string, which
    // Examples checks for on the output file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text must have plain LF line ends. A CR goes in before each LF without a look at the byte in
// front of it, so "a\nb" becomes "a\r\nb", but text that already has CR LF would come out with CR
// CR LF.
std::string withCrLf(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// Each example's output, without the line end the tool adds, from its
// input; again from the output; and with CR LF line ends.
TEST(ModernLayout, Examples) {
    // The upper bound is the number of the last example, so a new pair of files is tested only
    // once the bound is raised.
    for (int n = 1; n <= 10; ++n) {
        // File names carry two digits: 1 gives "01", 10 gives "10". The leading std::string makes
        // the + signs join strings; the plain literals after it could not be added to each other.
        const std::string base =
            std::string(ORVALT_LAYOUT_DIR) + "/" + (n < 10 ? "0" : "") + std::to_string(n);
        const std::string in = readFile(base + ".in.sql");
        std::string out = readFile(base + ".out.sql");
        // Must come before pop_back, which is undefined on an empty string. ASSERT leaves the
        // whole test, not just this round, so a missing output file also stops the examples after
        // it.
        ASSERT_FALSE(out.empty()) << base;
        // Takes off exactly one byte, so the file has to end with a single LF. If it ended with CR
        // LF, the CR would stay in the expected text.
        out.pop_back();
        SCOPED_TRACE(base);
        // The examples carry no options of their own: each is read in the standard dialect at the
        // default width. A construct that needs another width or dialect belongs in kCases.
        const Result r = modern(in);
        EXPECT_EQ(r.code, Code::kFormatted);
        EXPECT_EQ(r.text, out);
        EXPECT_EQ(modern(out).text, out);
        // Only the line end differs from the first call, so the expected text is derived from the
        // same file. withCrLf changes every LF in it, also one inside a string constant or
        // comment, so an example passes only if those breaks come out as CR LF too.
        EXPECT_EQ(modern(in, kDefaultWidth, Dialect::kStandard, LineEnd::kCrLf).text,
                  withCrLf(out));
    }
}

// One row of the table below, filled by position. The texts are C strings and so end at their
// first NUL; input with a NUL inside needs an explicit length and has its own test.
struct Case {
    const char *name;
    int width;
    Dialect dialect;
    const char *input;
    const char *output;
};

// The sql delimiter lets the raw strings hold quotes and parentheses; the row with a lone CR uses
// ordinary literals because raw strings know no escapes. Blanks and line breaks in the expected
// text count exactly. The width counts a line's closing comma: in the fill row, 13 columns up to
// the parenthesis plus the 17 of "1, 2, 3, 4, 5, 6," make exactly 30, and " 7," would make 33. It
// is no hard limit: the window row has width 60, yet its "rows between" line is 69 long, as it is
// not broken further.
const Case kCases[] = {
    {"every clause of a select", 100, Dialect::kStandard,
     R"sql(select distinct a, b into x from t where c = 1 group by a, b having count(*) > 1 window w as (partition by a) qualify rank() over w = 1 order by a desc limit 10 offset 5 fetch first 5 rows only for update of t skip locked)sql",
     R"sql(select distinct a,
                b
into x
from t
where c = 1
group by a,
         b
having count(*) > 1
window w as (partition by a)
qualify rank() over w = 1
order by a desc
limit 10
offset 5
fetch first 5 rows only
for update of t skip locked)sql"},
    {"joins", 100, Dialect::kStandard,
     R"sql(select * from a join b on a.id = b.id and b.x > 0 left outer join c using (id) cross join d natural join e right join f on f.id = a.id full join g on true join lateral (select 1) l on true)sql",
     R"sql(select *
from a
     join b on a.id = b.id
               and b.x > 0
     left outer join c using (id)
     cross join d
     natural join e
     right join f on f.id = a.id
     full join g on true
     join lateral (select 1) l on true)sql"},
    {"a parenthesised join is a group", 100, Dialect::kStandard,
     R"sql(select * from a join (b join c on b.id = c.id) on a.id = b.id)sql",
     R"sql(select *
from a
     join (b join c on b.id = c.id) on a.id = b.id)sql"},
    {"tsql apply and mysql straight_join", 100, Dialect::kTSql,
     R"sql(select * from a cross apply f(a.x) outer apply g(a.y))sql",
     R"sql(select *
from a
     cross apply f(a.x)
     outer apply g(a.y))sql"},
    {"is distinct from and from inside calls", 100, Dialect::kStandard,
     R"sql(select extract(year from d), substring(s from 2 for 3), trim(both from s) from t where a is not distinct from b)sql",
     R"sql(select extract(year from d),
       substring(s from 2 for 3),
       trim(both from s)
from t
where a is not distinct from b)sql"},
    {"between and is no connective", 100, Dialect::kStandard,
     R"sql(select a from t where x between 1 and 2 and y not between 3 and 4 or z = 5)sql",
     R"sql(select a
from t
where x between 1 and 2
      and y not between 3 and 4
      or z = 5)sql"},
    {"case that fits and case that breaks", 40, Dialect::kStandard,
     R"sql(select case x when 1 then 'one' else 'many' end, case when a > 1 then 'big' when a > 0 then 'small' else 'none' end from t)sql",
     R"sql(select case x when 1 then 'one'
              else 'many'
       end,
       case when a > 1 then 'big'
            when a > 0 then 'small'
            else 'none'
       end
from t)sql"},
    {"a case in a case", 60, Dialect::kStandard,
     R"sql(select case when a then case when b then 1 else 2 end when c then 3 else 4 end as v from t)sql",
     R"sql(select case when a then case when b then 1 else 2 end
            when c then 3
            else 4
       end as v
from t)sql"},
    {"windows that fit and break", 60, Dialect::kStandard,
     R"sql(select sum(x) over (partition by a order by b), sum(x) over (partition by a, b order by c desc rows between unbounded preceding and current row) from t)sql",
     R"sql(select sum(x) over (partition by a order by b),
       sum(x) over (partition by a, b
                    order by c desc
                    rows between unbounded preceding and current row)
from t)sql"},
    {"filter, within group, rollup, grouping sets", 100, Dialect::kStandard,
     R"sql(select count(*) filter (where x > 1), percentile_cont(0.5) within group (order by y) from t group by rollup (a, b), grouping sets ((a), (b)))sql",
     R"sql(select count(*) filter (where x > 1),
       percentile_cont(0.5) within group (order by y)
from t
group by rollup (a, b),
         grouping sets ((a), (b)))sql"},
    {"a group that breaks puts one item a line", 40, Dialect::kStandard,
     R"sql(select coalesce(first_argument, second_argument, third_argument) from t)sql",
     R"sql(select coalesce(first_argument,
                second_argument,
                third_argument)
from t)sql"},
    {"fill: short items fill the width", 30, Dialect::kStandard,
     R"sql(select a from t where id in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -13, 'x', $1, null))sql",
     R"sql(select a
from t
where id in (1, 2, 3, 4, 5, 6,
             7, 8, 9, 10, 11,
             12, -13, 'x', $1,
             null))sql"},
    {"a parenthesised condition breaks at and / or", 50, Dialect::kStandard,
     R"sql(select a from t where (alpha = 1 and beta = 2 and gamma = 3 or delta = 4))sql",
     R"sql(select a
from t
where (alpha = 1
       and beta = 2
       and gamma = 3
       or delta = 4))sql"},
    {"a sub-select is a block even when short", 100, Dialect::kStandard,
     R"sql(select a from t where x in (select y from u) and exists (select 1 from v) and z = array(select w from q))sql",
     R"sql(select a
from t
where x in (select y
            from u)
      and exists (select 1
                  from v)
      and z = array(select w
                    from q))sql"},
    {"set operations, blocks in parentheses", 100, Dialect::kStandard,
     R"sql((select a from t) union (select b from u) intersect select c from v except all select d from w)sql",
     R"sql((select a
 from t)
union
(select b
 from u)
intersect
select c
from v
except all
select d
from w)sql"},
    {"with: several queries, columns, materialized", 100, Dialect::kStandard,
     R"sql(with recursive r (n) as (select 1 union all select n + 1 from r where n < 3), s as not materialized (values (1), (2)) select * from r, s)sql",
     R"sql(with recursive r (n) as (
    select 1
    union all
    select n + 1
    from r
    where n < 3
),
s as not materialized (
    values (1),
           (2)
)
select *
from r,
     s)sql"},
    {"with before insert, update, delete", 100, Dialect::kStandard,
     R"sql(with x as (select 1 as a) insert into t (a) select a from x returning *)sql",
     R"sql(with x as (
    select 1 as a
)
insert into t (a)
select a
from x
returning *)sql"},
    {"insert with values, on conflict, returning", 100, Dialect::kStandard,
     R"sql(insert into t (a, b) values (1, 2), (3, 4) on conflict on constraint t_pkey do update set a = excluded.a, b = excluded.b where t.a < 5 returning a, b)sql",
     R"sql(insert into t (a, b)
values (1, 2),
       (3, 4)
on conflict on constraint t_pkey do update
set a = excluded.a,
    b = excluded.b
where t.a < 5
returning a,
          b)sql"},
    {"insert default values and insert select", 100, Dialect::kStandard,
     R"sql(insert into t default values; insert into u select * from t where x = 1)sql",
     R"sql(insert into t default values;
insert into u
select *
from t
where x = 1)sql"},
    {"update from", 100, Dialect::kStandard,
     R"sql(update t set a = 1, b = (select 2) from u join v on v.id = u.id where t.id = u.id returning t.a)sql",
     R"sql(update t
set a = 1,
    b = (select 2)
from u
     join v on v.id = u.id
where t.id = u.id
returning t.a)sql"},
    {"delete using", 100, Dialect::kStandard,
     R"sql(delete from t using u where t.id = u.id and u.gone returning *)sql",
     R"sql(delete from t
using u
where t.id = u.id
      and u.gone
returning *)sql"},
    {"merge", 100, Dialect::kStandard,
     R"sql(merge into t using s on t.id = s.id and t.k = s.k when matched and s.del then delete when matched then update set a = s.a, b = s.b when not matched then insert (id, a) values (s.id, s.a) when not matched by source then do nothing)sql",
     R"sql(merge into t
using s on t.id = s.id
           and t.k = s.k
when matched and s.del then
    delete
when matched then
    update set a = s.a,
               b = s.b
when not matched then
    insert (id, a) values (s.id, s.a)
when not matched by source then
    do nothing)sql"},
    {"explain with options", 100, Dialect::kStandard,
     R"sql(explain (analyze, buffers) select a from t)sql",
     R"sql(explain (analyze, buffers)
select a
from t)sql"},
    {"prepare and declare", 100, Dialect::kStandard,
     R"sql(prepare q (int) as select a from t where id = $1; declare c scroll cursor for select a from t)sql",
     R"sql(prepare q (int) as
select a
from t
where id = $1;
declare c scroll cursor for
select a
from t)sql"},
    {"create view and table as", 100, Dialect::kStandard,
     R"sql(create materialized view v (a, b) as select a, b from t; create temp table x as select 1 as a)sql",
     R"sql(create materialized view v (a, b) as
select a,
       b
from t;
create temp table x as
select 1 as a)sql"},
    {"create table columns", 100, Dialect::kStandard,
     R"sql(create table t (id int primary key, name text not null check (length(name) < 10), constraint u unique (name)) partition by range (id))sql",
     R"sql(create table t (
    id int primary key,
    name text not null check (length(name) < 10),
    constraint u unique (name)
) partition by range (id))sql"},
    {"copy a query", 100, Dialect::kStandard,
     R"sql(copy (select a from t where b) to stdout with (format csv))sql",
     R"sql(copy (select a
      from t
      where b) to stdout with (format csv))sql"},
    {"other statements pass through", 100, Dialect::kStandard,
     R"sql(alter   table t
  add column x int;grant select on t to bob;  set search_path = a, b)sql",
     R"sql(alter   table t
  add column x int;
grant select on t to bob;
set search_path = a, b)sql"},
    {"several statements and blank lines", 100, Dialect::kStandard,
     R"sql(select 1; select 2;


select 3 ; -- after
-- before


select 4)sql",
     R"sql(select 1;
select 2;

select 3; -- after
-- before

select 4)sql"},
    {"comments in every place", 100, Dialect::kStandard,
     R"sql(-- head
select /* in */ a, -- after a
  -- own line
  b
  /* block own */ from t -- after t
where x = 1 -- after x
  and y = 2)sql",
     R"sql(-- head
select /* in */ a, -- after a
                -- own line
                b
/* block own */
from t -- after t
where x = 1 -- after x
      and y = 2)sql"},
    {"comment before a clause and a closing parenthesis", 100, Dialect::kStandard,
     R"sql(select a from (select b from t -- inner
) x where y = 1)sql",
     R"sql(select a
from (select b
      from t -- inner
     ) x
where y = 1)sql"},
    {"string constants keep their line break", 100, Dialect::kStandard,
     R"sql(select 'a'
'b', 'c' 'd', E'e'
  -- between
  'f' from t)sql",
     R"sql(select 'a'
       'b',
       'c' 'd',
       E'e'
       -- between
       'f'
from t)sql"},
    {"templates", 100, Dialect::kStandard,
     R"sql(select {{ col }}, {% if x %} a {% endif %} from {{ ref('t') }} {# note #} where x = {{ v }})sql",
     R"sql(select {{ col }},
       {% if x %} a {% endif %}
from {{ ref('t') }} {# note #}
where x = {{ v }})sql"},
    {"broken: unbalanced, unterminated", 100, Dialect::kStandard,
     R"sql(select a from (select b, (c from t where x = 1)) and y = 'open)sql",
     R"sql(select a
from (select b,
             (c from t where x = 1)) and y = 'open)sql"},
    {"broken: key words in odd places", 100, Dialect::kStandard,
     R"sql(from t select where order by, , select)sql",
     R"sql(from t select where order by, , select)sql"},
    {"mysql forms", 100, Dialect::kMySql,
     R"sql(select `a`, b -- c
, x # hash
from t where s = 'it\'s' and d = "q\"r" and v = @x)sql",
     R"sql(select `a`,
       b -- c
       , x # hash
from t
where s = 'it\'s'
      and d = "q\"r"
      and v = @x)sql"},
    {"sqlite forms: -- ends at LF only, /* */ does not nest", 100, Dialect::kSqlite,
     "select [a b], `c` -- to LF only\rfrom t, x\nwhere a = /* /* */ 1",
     "select [a b],\n       `c` -- to LF only\rfrom t, x\nwhere a = /* /* */ 1"},
    {"tsql forms and go", 100, Dialect::kTSql,
     R"sql(select top (5) [a b], @v from #tmp where x = N'y'
go
select 2)sql",
     R"sql(select top (5) [a b],
               @v
from #tmp
where x = N'y'
go
select 2)sql"},
    {"mysql delimiter", 100, Dialect::kMySql,
     R"sql(delimiter //
create procedure p() begin select 1; select 2; end//
delimiter ;
select 3;)sql",
     R"sql(delimiter //
create procedure p() begin select 1; select 2; end//
delimiter ;
select 3;)sql"},
    {"begin atomic keeps its statements", 100, Dialect::kStandard,
     R"sql(create function f() returns int language sql begin atomic select 1; select 2; end; select 4)sql",
     R"sql(create function f() returns int language sql begin atomic select 1; select 2; end;
select 4)sql"},
    {"dollar quotes, parameters, operators", 100, Dialect::kStandard,
     R"sql(select $$a, b from c$$, $t$x$t$, $1, :name, a::int, b @> c, d || e, 1.5e3, -1 from t where j ->> 'k' = 'v')sql",
     R"sql(select $$a, b from c$$,
       $t$x$t$,
       $1,
       :name,
       a::int,
       b @> c,
       d || e,
       1.5e3,
       -1
from t
where j ->> 'k' = 'v')sql"},
    {"tabs and line breaks in the input", 100, Dialect::kStandard,
     R"sql(select	a,
	b
from	t	where	c	=	1)sql",
     R"sql(select a,
       b
from t
where c = 1)sql"},
};

TEST(ModernLayout, Constructs) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const Result r = modern(c.input, c.width, c.dialect);
        EXPECT_EQ(r.text, c.output);
        // The second pass takes the actual output, not c.output, so stability is still tested when
        // the comparison above fails. It needs the same width and dialect, since both decide where
        // lines break and how tokens are read.
        EXPECT_EQ(modern(r.text, c.width, c.dialect).text, r.text) << "a second pass changed it";
    }
}

TEST(ModernLayout, CountsStatementsAndThoseItPassesThrough) {
    // The last statement has no semicolon and still counts, which gives four. The alter and the
    // grant are passed through, the two selects are laid out, so unchanged is two.
    const Result r = modern("select 1; alter table t add x int; grant a to b; select 2");
    EXPECT_EQ(r.statements, 4);
    EXPECT_EQ(r.unchanged, 2);
    // Input of nothing but whitespace gives an empty text, without a line end of its own.
    EXPECT_EQ(modern("  \n\t ").text, "");
    EXPECT_EQ(modern("").statements, 0);
}

// A NUL is a byte like any other: nothing after it is lost.
TEST(ModernLayout, KeepsWhatFollowsANul) {
    // The array keeps its size, so sizeof less the closing NUL gives the full length with the
    // inner NUL included. Passed as a char pointer, the text would end right after "x = '".
    static constexpr char kText[] = "select a,b from t where x = '\0' and y = 1";
    const std::string in(kText, sizeof kText - 1);
    const Result r = modern(in);
    // The length 3 is needed here as well: without it the search string would be a single quote,
    // which is found even when the NUL is lost.
    EXPECT_NE(r.text.find(std::string("'\0'", 3)), std::string::npos);
    // "and y = 1" is 9 characters, so this compares the very end of the output. With a text
    // shorter than 9 the subtraction wraps around and substr throws, which fails the test.
    EXPECT_EQ(r.text.substr(r.text.size() - 9), "and y = 1");
}

// A lone CR ends a -- comment for PostgreSQL and stays the line end there.
TEST(ModernLayout, LineEndsAfterComments) {
    // The CR survives although modern asks for LF, and "from t" after it is still taken as a
    // clause on its own line.
    EXPECT_EQ(modern("select a -- c\rfrom t").text, "select a -- c\rfrom t");
    // With CR LF as the chosen line end the pair after the comment stays one line end; no second
    // CR is added.
    EXPECT_EQ(
        modern("select a -- c\r\nfrom t", kDefaultWidth, Dialect::kStandard, LineEnd::kCrLf).text,
        "select a -- c\r\nfrom t");
    // MySQL ends the comment at LF only: the CR is inside it.
    EXPECT_EQ(modern("select a -- c\rfrom t\nwhere b", kDefaultWidth, Dialect::kMySql).text,
              "select a -- c\rfrom t\nwhere b");
}

// Every byte that is not whitespace is where locate() says it is.
TEST(ModernLayout, PositionsNameTheSameCharacter) {
    // The inputs cover places where text moves by different amounts: breaks after commas, a with
    // block that gets indented, a statement passed through with its double blanks, a string that
    // continues on the next line, a trailing comment, and a string that is not closed.
    const char *const inputs[] = {
        "select a,b from t where x = 1 and y in (1,2,3)",
        "-- c\nwith q as (select 1) select * from q;  alter  table t  add x int",
        "select 'multi'\n  'line' as s, -- the label\n  x from t",
        "select a from t where s = 'open",
    };
    for (const char *in : inputs) {
        SCOPED_TRACE(in);
        Options o;
        o.layout = Layout::kModern;
        o.lineEnd = LineEnd::kLf;
        // Must be set before format runs, as locate is asked about this result afterwards.
        o.keepPositions = true;
        const Result r = format(in, o);
        const std::string_view text(in);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Blanks and line ends are left out because the layout adds, drops and replaces them,
            // so an input blank need not have a counterpart in the output.
            if (std::string_view(" \t\r\n").find(text[i]) != std::string_view::npos) continue;
            // The index is a byte offset into the input. Asking in bytes also makes the answer
            // usable as an index into r.text.
            const auto at = r.locate(static_cast<std::int64_t>(i), Unit::kByte);
            // Both checks are ASSERTs because the lines after them depend on them: an empty
            // optional must not be dereferenced, and an offset at or past the end must not be used
            // as an index.
            ASSERT_TRUE(at.has_value()) << i;
            ASSERT_LT(at->offset, static_cast<std::int64_t>(r.text.size())) << i;
            EXPECT_EQ(r.text[static_cast<std::size_t>(at->offset)], text[i]) << i;
        }
    }
}

// Nesting as deep as the text is long reaches no stack, and the output
// stays a fixed multiple of the input.
TEST(ModernLayout, DeepNestingCostsItsLength) {
    // 100000 levels in a text of 200015 bytes. One stack frame per level could exhaust the stack,
    // so the parentheses have to be handled without recursion by depth.
    const std::string parens =
        "select " + std::string(100000, '(') + "a" + std::string(100000, ')') + " from t";
    const Result a = modern(parens);
    EXPECT_EQ(a.code, Code::kFormatted);
    // Allows less than 400030 bytes. Were each parenthesis put on its own line, one column deeper
    // than the last, the indentation alone would come to about 5 billion blanks.
    EXPECT_LT(a.text.size(), parens.size() * 2);

    // Unlike bare parentheses, each sub-select is a block that breaks before its from, so this
    // input does produce deep indentation. The text is 14 + 20000 * 15 + 1 + 20000 = 320015 bytes
    // long.
    std::string blocks = "select a from ";
    for (int i = 0; i < 20000; ++i) blocks += "(select a from ";
    // One closing parenthesis for each round of the loop; the outermost select has none, so the
    // text is balanced.
    blocks += "t" + std::string(20000, ')');
    const Result b = modern(blocks);
    EXPECT_EQ(b.code, Code::kFormatted);
    // The limit is about 384 million bytes. Each level moves its from 6 columns to the right, the
    // width of "from (", and without a stop 20000 levels would add up to about 1.2 billion blanks.
    // The test therefore holds only if the indentation stops growing at some depth.
    EXPECT_LT(b.text.size(), blocks.size() * 1200);
    // The second pass reads the far longer, indented text, so it checks that whatever is done at
    // great depth gives the same lines again.
    EXPECT_EQ(modern(b.text).text, b.text);
}

}  // namespace
}  // namespace orvalt
