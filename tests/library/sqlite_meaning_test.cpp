// SQLite as the judge of meaning: a statement and its formatted text must
// compile to the same program (the rows of EXPLAIN), or fail with the same
// message. The statements hold comments, quotes and line breaks in the
// places where a formatter could go wrong, and the demo statements.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "orvalt/format.h"
#include "support.h"

namespace orvalt::test {
namespace {

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

Db openWithTables() {
    sqlite3 *raw = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    Db db(raw);
    const char *schema =
        "create table t(a, b, c, x, y, s);"
        "create table u(a, b, c, d);"
        "create table items(id, down, sticker);"
        "create table table1(field1, field2);"
        "create table table2(field1, field2);";
    EXPECT_EQ(sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
}

// The program SQLite makes of the statement, one line per row, or its
// error message.
std::string program(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    const std::string explain = "explain " + sql;
    if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        return std::string("error: ") + sqlite3_errmsg(db);
    std::string out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const unsigned char *v = sqlite3_column_text(stmt, i);
            out += v ? reinterpret_cast<const char *>(v) : "NULL";
            out += '|';
        }
        out += '\n';
    }
    sqlite3_finalize(stmt);
    return out;
}

std::vector<std::string> statements(Dialect dialect) {
    std::vector<std::string> set = {
        "select a, b from t -- where x = 1 and y = 2",
        "select a /* it's */ from t where s = 'x from y' and b = 1",
        "select a, b\r\nfrom t\r\nwhere x = 1",
        "select a from t where s = 'line one\r\nline two' and b = 1",
        "select a -- first column\r\nfrom t",
        "select a, b\nfrom t",
        "select a, b\rfrom t where x = 1\ror y = 2",
        "select a, -- one, two\n b from t -- where a = 1\n where x = 1 -- and y = 2\n and c = 3",
        "select a /* x /* y */ from u */ from t where b = 1",
        "select a from t /* where x = 1, y",
        "/* app: checkout */ select a, b from t where x in (select a from u where d = 'x, y')",
        "-- report\r\nselect a, b from t",
        "select '--', '/*', \"a\" from t where s = 'it''s -- not a comment' and b = 1",
        "select a, b from t where s = 'a,\r\n b from t' or x = 1",
        "update t set a = 1, -- old value 2\n b = 'x\r\ny' where c = 1",
        "insert into t (a, b) values (1, 'two,\n three') -- done",
        "delete from t where a = 1 -- and b = 2\r\n and c = 3",
        "select a,\tb\t\r\n\tfrom t\twhere\tx = 1",
        "select a from t where x = 1\n\n\n  and y = 2\r\n\r\n",
        "select a from t where x = ? and y = :y and c = $c -- params\n order by a",
        // SQLite ends a "--" comment at LF only: here it runs to the end.
        "select 7 as a -- c\rfrom t",
        "select a -- c\r \n from t where x = 1",
    };
    for (const std::string &demo : demoStatements()) set.push_back(demo);
    // Forms that SQLite reads otherwise than the standard dialect does.
    if (dialect == Dialect::kSqlite) {
        for (const char *sql : {
                 "select a, -- c\r b from t\n, u where x = 1",
                 "select /* /* */ 'a */ from t, x' as v",
                 "select [a], `b`, \"c\" from t where s = 'x'\n'y' -- z\r and y = 2\n and x = 3",
             })
            set.emplace_back(sql);
    }
    return set;
}

// The standard dialect's text, and the sqlite dialect's, both with CR LF.
class SqliteJudge : public ::testing::TestWithParam<Dialect> {};

TEST_P(SqliteJudge, FormattedStatementsCompileToTheSameProgram) {
    Db db = openWithTables();
    int same = 0, errors = 0;
    Options options;
    options.layout = Layout::kClassic;
    options.dialect = GetParam();
    for (const std::string &sql : statements(GetParam())) {
        const Result r = format(sql, options);
        ASSERT_EQ(r.code, Code::kFormatted) << visible(sql);
        const std::string before = program(db.get(), sql);
        EXPECT_EQ(program(db.get(), r.text), before)
            << "statement: " << visible(sql) << "\nformatted: " << visible(r.text);
        (before.rfind("error: ", 0) == 0 ? errors : same)++;
    }
    // Most of the set must compile: comparing two error messages alone
    // would say little.
    EXPECT_GT(same, errors);
}

INSTANTIATE_TEST_SUITE_P(Dialects, SqliteJudge,
                         ::testing::Values(Dialect::kStandard, Dialect::kSqlite),
                         [](const ::testing::TestParamInfo<Dialect> &info) {
                             return std::string(dialectName(info.param));
                         });

}  // namespace
}  // namespace orvalt::test
