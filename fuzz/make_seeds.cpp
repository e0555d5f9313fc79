// Writes the seed corpus of orvalt_fuzz: the demo samples, a few small
// statements and long ones of the shapes that fill the engine's tables,
// each behind a header of orvalt_fuzz.cpp's format.
//   orvalt_fuzz_seeds <data/demo> <corpus dir>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvalt_fuzz_seeds <demo dir> <corpus dir>\n");
        return 2;
    }
    const std::string demo = argv[1], out = argv[2];
    std::vector<std::string> statements;
    for (int i = 1; i <= 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.sql", i);
        std::ifstream in(demo + name, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s%s\n", demo.c_str(), name);
            return 1;
        }
        std::ostringstream s;
        s << in.rdbuf();
        statements.push_back(s.str());
    }
    for (const char *s : {
             "select a,b from t",
             "select a, (select max(b) from u) m, c from t",
             "update t set a=(select max(b) from u where u.k=t.k), c=4 where d=5",
             "select a from t where b in (select c from u where d in (select e from v)) and f=3",
             "insert into t (a,b) values (1,2)",
             "(select a from b) union (select c from d)",
             "select a from t where b='it''s' and c=\"x, or y\" or d=1",
             "select 'a, b from t",
             "select a \r\nfrom t group by a, b having count(*) > 1 order by a, b",
             "delete from t where a=1",
             "create table t (a int, b int)",
             "drop table t",
             "",
             "select a, -- b, c\r\n d from t /* where x, /* y */ z */ where s = $q$ a, b $q$ and e "
             "= 1",
             "/* app */ select E'it\\'s, from' from t\nwhere x = $1 and v$s = 2\rorder by a",
         }) {
        statements.emplace_back(s);
    }
    // Long statements, one of each shape that fills a table or runs deep:
    // many literals, deep parentheses, many commas, many sub-selects.
    auto repeated = [](const std::string &head, const std::string &unit, const std::string &tail) {
        std::string s = head;
        while (s.size() + unit.size() + tail.size() <= 32000) s += unit;
        return s + tail;
    };
    statements.push_back(repeated("select ", "''\"\"", " from t"));
    statements.push_back(repeated("select a from t where ", "(", "x"));
    statements.push_back(repeated("select a", ", b", " from t"));
    statements.push_back(
        repeated("select a from t where x in ", "(select b from u where c and ", "1"));
    statements.push_back(repeated("select a, ", "/* c */ 'x' -- d\r\n", "from t"));
    // Each statement with a few headers: fits; exact length; front-end
    // shape with a small error buffer; too long.
    const unsigned char headers[][4] = {
        {0x00, 16, 0, 0}, {0x01, 0, 0, 0}, {0x14, 40, 0, 20}, {0x02, 3, 0, 0}, {0x08, 0, 0, 5}};
    int n = 0;
    for (const std::string &s : statements) {
        for (const auto &h : headers) {
            char name[64];
            std::snprintf(name, sizeof name, "/seed-%03d", n++);
            std::ofstream f(out + name, std::ios::binary);
            f.write(reinterpret_cast<const char *>(h), 4);
            f.write(s.data(), static_cast<std::streamsize>(s.size()));
        }
    }
    std::printf("wrote %d seeds to %s\n", n, out.c_str());
    return 0;
}
