// Preparation: trimming, CR LF removal, the two copies, and one pass that
// finds the quoted literals and what lies outside them.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine.h"

namespace orvalt::detail {

namespace {

void copyFolded(const char *from, std::size_t n, char *verbatim, char *search) {
    std::memcpy(verbatim, from, n);
    // Only A to Z fold; every other byte, 8-bit ones included, stays.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(from[i]);
        search[i] = static_cast<char>(ch + (static_cast<unsigned>(ch - 'A') < 26u ? 32 : 0));
    }
}

// The closing quote of the literal opened at `open`, or kNone when it is
// never closed. A doubled quote stands for itself inside the literal.
Pos closingQuote(const char *s, Pos open, Pos end) {
    const char quote = s[open];
    Pos at = open + 1;
    for (;;) {
        const void *hit = std::memchr(s + at, quote, static_cast<std::size_t>(end - at));
        if (!hit) return kNone;
        at = static_cast<Pos>(static_cast<const char *>(hit) - s);
        if (s[at + 1] != quote) return at;
        at += 2;
    }
}

enum CharClass : unsigned char { kPlain, kQuote, kComma, kOpen, kClose, kSpace };

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> t{};
    t['\''] = t['"'] = kQuote;
    t[','] = kComma;
    t['('] = kOpen;
    t[')'] = kClose;
    t[' '] = kSpace;
    return t;
}();

}  // namespace

void prepare(Call &c, std::string_view in) {
    // Only trailing spaces go; the first character is never tested, so a
    // text of spaces keeps one.
    std::size_t len = in.size();
    if (len > 0) {
        std::size_t i = len - 1;
        while (i > 0 && in[i] == ' ') --i;
        len = i + 1;
    }

    // Both copies in one block, obtained however short the statement is.
    char *verbatim = static_cast<char *>(c.memory->allocate(2 * (len + 1), 1));
    char *search = verbatim + len + 1;

    // CR LF pairs are dropped without a replacement, scanning on after each
    // pair, so a CR and an LF that only meet through a removal both stay.
    const char *p = in.data();
    const char *stop = p + len;
    std::size_t out = 0;
    while (p < stop) {
        const char *cr = static_cast<const char *>(std::memchr(p, '\r', stop - p));
        const char *chunkEnd = cr ? cr : stop;
        copyFolded(p, chunkEnd - p, verbatim + out, search + out);
        out += chunkEnd - p;
        p = chunkEnd;
        if (p == stop) break;
        if (p + 1 < stop && p[1] == '\n') {
            p += 2;
        } else {
            verbatim[out] = search[out] = '\r';
            ++out;
            ++p;
        }
    }
    verbatim[out] = search[out] = '\0';
    c.verbatim = verbatim;
    c.search = search;
    c.end = static_cast<Pos>(out);
}

void scan(Call &c) {
    const char *s = c.search;
    const Pos end = c.end;
    // False once a quote was never closed or the table is full: from there
    // on quotes protect nothing.
    bool literalsOpen = true;
    if (end > 0) noteKeyword(c, 0);
    for (Pos p = 0; p < end; ++p) {
        switch (kClasses[static_cast<unsigned char>(s[p])]) {
            case kPlain:
                break;
            case kQuote: {
                if (!literalsOpen) break;
                if (static_cast<int>(c.literals.size()) == kMaxLiterals) {
                    literalsOpen = false;
                    break;
                }
                const Pos close = closingQuote(s, p, end);
                if (close == kNone) {
                    literalsOpen = false;
                    break;
                }
                c.literals.push_back({p, close});
                p = close;  // on past the literal
                break;
            }
            case kComma:
                c.commas.push_back(p);
                break;
            case kOpen:
                c.parens.push_back(p);
                noteKeyword(c, p + 1);
                break;
            case kClose:
                c.parens.push_back(p);
                break;
            case kSpace:
                // The copy is NUL-terminated, so looking ahead stops at the
                // end by itself.
                if ((s[p + 1] == 'a' && s[p + 2] == 'n' && s[p + 3] == 'd' && s[p + 4] == ' ') ||
                    (s[p + 1] == 'o' && s[p + 2] == 'r' && s[p + 3] == ' '))
                    c.connectives.push_back(p);
                noteKeyword(c, p + 1);
                break;
        }
    }
}

bool insideLiteral(const Call &c, Pos p) {
    auto it = std::upper_bound(c.literals.begin(), c.literals.end(), p,
                               [](Pos q, const Literal &l) { return q < l.open; });
    return it != c.literals.begin() && std::prev(it)->close >= p;
}

}  // namespace orvalt::detail
