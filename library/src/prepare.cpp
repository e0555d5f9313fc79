// Preparation: trimming, CR LF removal, the two copies, and what lies inside
// quoted literals.
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace orvalt::detail {

void prepare(Call &c, std::string_view in) {
    // Only trailing spaces go; the first character is never tested, so a
    // text of spaces keeps one.
    std::size_t len = in.size();
    if (len > 0) {
        std::size_t i = len - 1;
        while (i > 0 && in[i] == ' ') --i;
        len = i + 1;
    }

    // CR LF pairs are dropped without a replacement, scanning on after each
    // pair, so a CR and an LF that only meet through a removal both stay.
    // The search copy is obtained first and always, however short the
    // statement, as the one block every later phase needs.
    c.search.resize(len + 1);
    c.verbatim.resize(len + 1);
    char *out = c.verbatim.data();
    const char *p = in.data();
    const char *stop = p + len;
    while (p < stop) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', stop - p));
        if (!cr) cr = stop;
        std::memcpy(out, p, cr - p);
        out += cr - p;
        p = cr;
        if (p == stop) break;
        if (p + 1 < stop && p[1] == '\n') {
            p += 2;
        } else {
            *out++ = *p++;
        }
    }
    *out = '\0';
    c.end = static_cast<Pos>(out - c.verbatim.data());
    c.verbatim.resize(c.end + 1);
    c.search.resize(c.end + 1);

    // Only A to Z fold; every other byte, 8-bit ones included, stays.
    std::transform(c.verbatim.begin(), c.verbatim.end(), c.search.begin(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    });
}

void scanLiterals(Call &c) {
    const char *s = c.search.data();
    const Pos end = c.end;
    Pos pos = 0;
    c.literals.clear();
    while (pos < end) {
        Pos open = pos;
        while (open < end && s[open] != '\'' && s[open] != '"') ++open;
        if (open >= end) return;
        // The table is full: this quote and every later one protect nothing.
        if (static_cast<int>(c.literals.size()) == kMaxLiterals) return;
        const char quote = s[open];
        Pos at = open + 1;
        for (;;) {
            const void *hit = std::memchr(s + at, quote, end - at);
            // Never closed: the literal protects nothing, and the scan ends.
            if (!hit) return;
            at = static_cast<Pos>(static_cast<const char *>(hit) - s);
            if (s[at + 1] == quote) {  // a doubled quote stands for itself
                at += 2;
                continue;
            }
            break;
        }
        c.literals.push_back({open, at});
        pos = at + 1;
    }
}

bool insideLiteral(const Call &c, Pos p) {
    auto it = std::upper_bound(c.literals.begin(), c.literals.end(), p,
                               [](Pos q, const Literal &l) { return q < l.open; });
    return it != c.literals.begin() && std::prev(it)->close >= p;
}

void scanPunctuation(Call &c) {
    const char *s = c.search.data();
    const Pos end = c.end;
    auto literal = c.literals.begin();
    Pos p = 0;
    while (p < end) {
        if (literal != c.literals.end() && p == literal->open) {
            p = literal->close + 1;
            ++literal;
            continue;
        }
        switch (s[p]) {
            case ',':
                c.commas.push_back(p);
                break;
            case '(':
            case ')':
                c.parens.push_back(p);
                break;
            case ' ':
                // The search copy is NUL-terminated, so reading ahead stops
                // at the end by itself.
                if ((s[p + 1] == 'a' && s[p + 2] == 'n' && s[p + 3] == 'd' && s[p + 4] == ' ') ||
                    (s[p + 1] == 'o' && s[p + 2] == 'r' && s[p + 3] == ' '))
                    c.connectives.push_back(p);
                break;
            default:
                break;
        }
        ++p;
    }
}

}  // namespace orvalt::detail
