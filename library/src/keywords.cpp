// The key-word lookup (keywords.h has its tables): where the thirteen clause
// key words count, and the statement-kind test.

#include "engine.h"

namespace orvalt::detail {

namespace {

// The kind whose text starts at s (NUL-terminated), or -1. No two texts
// start at the same place, so at most one of the candidates matches.
int keywordAt(const char *s) {
    for (const int kind : kKindsByFirstByte[static_cast<unsigned char>(s[0])]) {
        if (kind < 0) return -1;
        // Compared byte by byte so that no read passes the terminating NUL.
        const std::string_view text = kKeywords[kind].text;
        std::size_t i = 1;
        while (i < text.size() && s[i] == text[i]) ++i;
        if (i == text.size()) return kind;
    }
    return -1;
}

}  // namespace

void noteKeyword(Call &c, Pos p) {
    const int kind = keywordAt(c.search + p);
    // Past ten occurrences of one key word the rest is plain text.
    if (kind >= 0 && c.perKeyword[kind]++ < kMaxPerKeyword)
        c.rows.push_back(Row{p, static_cast<Kind>(kind)});
}

bool startsWithKnownKeyword(const Call &c) {
    const char *s = c.search;
    Pos first = 0;
    // Leading blanks, parentheses and comments come before the first key
    // word; regions are in text order, so one walk along them finds the
    // comments.
    auto region = c.regions.begin();
    while (first < c.end) {
        const char ch = s[first];
        if (ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ' || ch == '(') {
            ++first;
            continue;
        }
        while (region != c.regions.end() && region->open < first) ++region;
        if (region == c.regions.end() || region->open != first ||
            region->kind != RegionKind::kComment)
            break;
        first = region->close + 1;
    }
    return !c.rows.empty() && c.rows[0].pos == first && keyword(c.rows[0].kind).mayStart;
}

}  // namespace orvalt::detail
