// The thirteen clause key words, where they count, and the statement-kind
// test.
#include <array>
#include <cstring>

#include "engine.h"

namespace orvalt::detail {

const Keyword kKeywords[kKindCount] = {
    {"select ", true, true},    {"from ", true, false},    {"where ", false, false},
    {"group by ", true, false}, {"having ", false, false}, {"union ", true, false},
    {"insert ", true, true},    {"update ", true, true},   {"set ", true, false},
    {"delete ", true, true},    {"create ", true, true},   {"order by ", true, false},
    {"values", false, false},
};

namespace {

// The kind whose text starts at s (NUL-terminated), or -1. No two texts
// share a start, so the first letter nearly decides.
int keywordAt(const char *s) {
    // Compared byte by byte so that no read passes the terminating NUL.
    auto has = [s](std::string_view t) {
        for (std::size_t i = 0; i < t.size(); ++i)
            if (s[i] != t[i]) return false;
        return true;
    };
    switch (s[0]) {
        case 's':
            if (has("select ")) return kSelect;
            if (has("set ")) return kSet;
            return -1;
        case 'f':
            return has("from ") ? kFrom : -1;
        case 'w':
            return has("where ") ? kWhere : -1;
        case 'g':
            return has("group by ") ? kGroupBy : -1;
        case 'h':
            return has("having ") ? kHaving : -1;
        case 'u':
            if (has("union ")) return kUnion;
            if (has("update ")) return kUpdate;
            return -1;
        case 'i':
            return has("insert ") ? kInsert : -1;
        case 'd':
            return has("delete ") ? kDelete : -1;
        case 'c':
            return has("create ") ? kCreate : -1;
        case 'o':
            return has("order by ") ? kOrderBy : -1;
        case 'v':
            return has("values") ? kValues : -1;
        default:
            return -1;
    }
}

}  // namespace

void noteKeyword(Call &c, Pos p) {
    const int kind = keywordAt(c.search + p);
    // Past ten occurrences of one key word the rest is plain text.
    if (kind >= 0 && c.perKeyword[kind]++ < kMaxPerKeyword) c.rows.push_back(Row{p, kind});
}

bool startsWithKnownKeyword(const Call &c) {
    const char *s = c.search;
    Pos first = 0;
    while (first < c.end && (s[first] == '\t' || s[first] == '\n' || s[first] == '\r' ||
                             s[first] == ' ' || s[first] == '('))
        ++first;
    return !c.rows.empty() && c.rows[0].pos == first && kKeywords[c.rows[0].kind].mayStart;
}

}  // namespace orvalt::detail
