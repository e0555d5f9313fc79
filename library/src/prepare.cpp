// Preparation: trimming, the two copies, the protected regions (quoted
// literals and names, comments, dollar quotes) and the whitespace runs that
// hold a line break; then one pass that finds what lies outside the regions.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine.h"

namespace orvalt::detail {

namespace {

void copyFolded(const char *from, std::size_t n, char *verbatim, char *search) {
    std::memcpy(verbatim, from, n);
    // Only A to Z fold; every other byte, 8-bit ones included, stays. A to Z
    // have bit 5 clear, so setting it folds them.
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    auto *out = reinterpret_cast<unsigned char *>(search);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char upper = static_cast<unsigned char>(in[i] - 'A') < 26;
        out[i] = in[i] | static_cast<unsigned char>(upper << 5);
    }
}

bool isLineBreak(char ch) {
    return ch == '\r' || ch == '\n';
}
bool isRunByte(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}
// Letters, digits, "_" and 8-bit bytes continue a word: an E or a "$" right
// after one is part of that word, not the start of a quote.
bool isWordByte(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u >= 0x80 || ch == '_' || (ch >= '0' && ch <= '9') ||
           ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z');
}
bool isTagStart(char ch) {
    return isWordByte(ch) && !(ch >= '0' && ch <= '9');
}

enum CharClass : unsigned char { kPlain, kComma, kOpen, kClose, kSpace };

constexpr std::array<unsigned char, 256> kClasses = [] {
    std::array<unsigned char, 256> t{};
    t[','] = kComma;
    t['('] = kOpen;
    t[')'] = kClose;
    t[' '] = kSpace;
    return t;
}();

// Deals with the character at p, which is not plain.
inline void scanOne(Call &c, Pos p) {
    const char *s = c.search;
    switch (kClasses[static_cast<unsigned char>(s[p])]) {
        case kComma:
            c.commas.push_back(p);
            break;
        case kOpen:
            c.parens.push_back(p);
            if (mayStartKeyword(s[p + 1])) noteKeyword(c, p + 1);
            break;
        case kClose:
            c.parens.push_back(p);
            break;
        case kSpace:
            // The copy is NUL-terminated, so looking ahead stops at the end
            // by itself. No region starts with a letter of " and ", " or "
            // or a key word, so a look ahead never matches into one.
            if ((s[p + 1] == 'a' && s[p + 2] == 'n' && s[p + 3] == 'd' && s[p + 4] == ' ') ||
                (s[p + 1] == 'o' && s[p + 2] == 'r' && s[p + 3] == ' '))
                c.connectives.push_back(p);
            if (mayStartKeyword(s[p + 1])) noteKeyword(c, p + 1);
            break;
        default:
            break;
    }
}

// Room for what typical SQL holds, so that the tables seldom grow.
void reserveScanTables(Call &c, std::size_t n) {
    c.commas.reserve(n / 8 + 8);
    c.connectives.reserve(n / 16 + 4);
    c.parens.reserve(n / 16 + 4);
    c.rows.reserve(kKindCount * kMaxPerKeyword);
}

// The bytes that may start a region or a line break, per dialect.
using Openers = std::array<bool, 256>;
constexpr Openers openersOf(Dialect d) {
    Openers is{};
    for (const unsigned char ch : {'\'', '"', '-', '/', '$', '\r', '\n'}) is[ch] = true;
    if (d == Dialect::kMySql) is['#'] = is['`'] = true;
    if (d == Dialect::kTSql) is['['] = true;
    return is;
}
constexpr Openers kOpeners[] = {openersOf(Dialect::kStandard), openersOf(Dialect::kMySql),
                                openersOf(Dialect::kTSql)};

// Copies the statement into the two copies, keeping every byte of a
// protected region and turning each whitespace run that holds a line break
// into one space (one line end right after a "--" comment, which that break
// ends).
class Lexer {
  public:
    // The copies already hold the statement byte for byte: bytes are only
    // written again once a collapsed run has moved the rest forward.
    Lexer(Call &c, const char *in, Pos len, char *verbatim, char *search)
        : c_(c),
          in_(in),
          len_(len),
          verbatim_(verbatim),
          search_(search),
          openers_(kOpeners[static_cast<int>(c.dialect)]) {}

    Pos run() {
        Pos i = 0;
        while (i < len_) {
            const Pos j = nextOpener(i);
            // Blanks right before a line break belong to its run.
            Pos copyEnd = j;
            if (j < len_ && isLineBreak(in_[j]))
                while (copyEnd > i && (in_[copyEnd - 1] == ' ' || in_[copyEnd - 1] == '\t'))
                    --copyEnd;
            copy(i, copyEnd - i);
            if (j == len_) break;
            i = opener(copyEnd, j);
        }
        return out_;
    }

#if defined(__SSE2__)
    // For a statement without line breaks in the standard dialect, nothing
    // moves: the copies are final, so the punctuation and key words outside
    // the regions are found in the same pass that finds the regions.
    void runFused() {
        const char *s = search_;
        const __m128i quote = _mm_set1_epi8('\''), dquote = _mm_set1_epi8('"'),
                      dash = _mm_set1_epi8('-'), slash = _mm_set1_epi8('/'),
                      dollar = _mm_set1_epi8('$'), comma = _mm_set1_epi8(','),
                      open = _mm_set1_epi8('('), close = _mm_set1_epi8(')'),
                      space = _mm_set1_epi8(' ');
        Pos p = 0;
        // The search copy is padded with zeros, so whole blocks may be read
        // past the end; hits there are masked off.
        while (p < len_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
            const __m128i regions = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, dquote)),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dash), _mm_cmpeq_epi8(v, slash)),
                             _mm_cmpeq_epi8(v, dollar)));
            const __m128i punctuation =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, space)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
            unsigned opens = static_cast<unsigned>(_mm_movemask_epi8(regions));
            unsigned mask = opens | static_cast<unsigned>(_mm_movemask_epi8(punctuation));
            if (len_ - p < 16) mask &= (1u << (len_ - p)) - 1;
            const Pos block = p;
            p = block + 16;
            while (mask) {
                const int bit = __builtin_ctz(mask);
                const Pos at = block + bit;
                if (!(opens >> bit & 1u)) {
                    scanOne(c_, at);
                } else if (static_cast<int>(c_.regions.size()) < kMaxLiterals) {
                    out_ = at;
                    const Pos next = region(at);
                    if (next > at) {  // skipped a region: go on right after it
                        p = next;
                        break;
                    }
                }
                mask &= mask - 1;
            }
        }
        out_ = len_;
    }
#endif

  private:
    Pos nextOpener(Pos i) const {
#if defined(__SSE2__)
        // Most statements hold few openers: look for them sixteen at a time,
        // within the caller's bytes only.
        if (c_.dialect == Dialect::kStandard) {
            const __m128i quote = _mm_set1_epi8('\''), dquote = _mm_set1_epi8('"'),
                          dash = _mm_set1_epi8('-'), slash = _mm_set1_epi8('/'),
                          dollar = _mm_set1_epi8('$'), cr = _mm_set1_epi8('\r'),
                          lf = _mm_set1_epi8('\n');
            for (; i + 16 <= len_; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in_ + i));
                const __m128i hits = _mm_or_si128(
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, dquote)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, dash), _mm_cmpeq_epi8(v, slash))),
                    _mm_or_si128(_mm_cmpeq_epi8(v, dollar),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
                if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)))
                    return i + __builtin_ctz(mask);
            }
        }
#endif
        while (i < len_ && !openers_[static_cast<unsigned char>(in_[i])]) ++i;
        return i;
    }

    void copy(Pos from, Pos n) {
        if (n <= 0) return;
        if (from != out_)
            copyFolded(in_ + from, static_cast<std::size_t>(n), verbatim_ + out_, search_ + out_);
        if (c_.keepPositions && !c_.scanned) note(from, n);
        out_ += n;
    }

    // Extends the last piece when this one continues it.
    void note(Pos from, Pos n) {
        if (!c_.pieces.empty()) {
            Piece &last = c_.pieces.back();
            if (last.from + last.length == from && last.to + last.length == out_) {
                last.length += n;
                return;
            }
        }
        c_.pieces.push_back({from, out_, n});
    }

    // One byte of its own in the copies, standing for the original bytes
    // [from, from + 1).
    void put(Pos from, char verbatim, char search) {
        verbatim_[out_] = verbatim;
        search_[out_] = search;
        if (c_.keepPositions && !c_.scanned) note(from, 1);
        ++out_;
    }

    // Deals with the opener at j; the blanks of a line break's run start at
    // runStart. Returns where copying goes on.
    Pos opener(Pos runStart, Pos j) {
        const char ch = in_[j];
        if (isLineBreak(ch)) return collapseRun(runStart, j, false);
        const bool regionsOpen = static_cast<int>(c_.regions.size()) < kMaxLiterals;
        if (regionsOpen) {
            const Pos next = region(j);
            if (next > j) return next;
        }
        put(j, ch, search(ch));
        return j + 1;
    }

    static char search(char ch) {
        return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch | 0x20) : ch;
    }

    // The run of blanks and line breaks from runStart becomes one space, or
    // one line end when it ends a "--" comment.
    Pos collapseRun(Pos runStart, Pos j, bool endsComment) {
        Pos k = j;
        while (k < len_ && isRunByte(in_[k])) ++k;
        if (endsComment) {
            c_.lineEnds.push_back(out_);
            put(runStart, '\n', ' ');
        } else {
            put(runStart, ' ', ' ');
        }
        return k;
    }

    // Records the region that starts at j, copies it and returns the
    // position after it; returns j when no region starts there.
    Pos region(Pos j) {
        const char ch = in_[j];
        const char next = j + 1 < len_ ? in_[j + 1] : '\0';
        switch (ch) {
            case '\'':
            case '"':
                return quoted(j);
            case '-':
                return next == '-' ? lineComment(j) : j;
            case '#':
                return lineComment(j);
            case '/':
                return next == '*' ? blockComment(j) : j;
            case '$':
                return dollarQuoted(j);
            case '`':
                return closedBy(j, '`', false, RegionKind::kQuoted);
            case '[':
                return closedBy(j, ']', false, RegionKind::kQuoted);
            default:
                return j;
        }
    }

    Pos quoted(Pos j) {
        // E'...': the E is the last byte copied, and starts no longer word.
        const Pos e = out_ - 1;
        if (in_[j] == '\'' && j > 0 && (in_[j - 1] | 0x20) == 'e' && e >= regionFloor_ &&
            (j < 2 || !isWordByte(in_[j - 2]))) {
            const Pos close = closing(j, '\'', true);
            // The E joins its literal, so that the region starts where the
            // literal does.
            --out_;
            if (c_.keepPositions && !c_.scanned) shrinkLastPiece();
            return protect(j - 1, close, RegionKind::kQuoted);
        }
        if (!quotesOpen_) return j;
        const Pos close = closing(j, in_[j], c_.dialect == Dialect::kMySql);
        // A quote that is never closed protects nothing, and no later
        // quote does either.
        if (close == len_) {
            quotesOpen_ = false;
            return j;
        }
        return protect(j, close, RegionKind::kQuoted);
    }

    // The closing quote of the quote at j, or len_; a doubled quote stands
    // for itself, and with `escapes` a backslash escapes the next byte.
    Pos closing(Pos j, char quote, bool escapes) const {
        Pos k = j + 1;
        if (!escapes) {
            for (;;) {
                // Most literals are short: look at a few bytes before
                // calling out.
                const Pos near = std::min(len_, k + 12);
                while (k < near && in_[k] != quote) ++k;
                if (k == near) {
                    const void *hit =
                        std::memchr(in_ + k, quote, static_cast<std::size_t>(len_ - k));
                    if (!hit) return len_;
                    k = static_cast<Pos>(static_cast<const char *>(hit) - in_);
                }
                if (k + 1 < len_ && in_[k + 1] == quote) {
                    k += 2;
                } else {
                    return k;
                }
            }
        }
        while (k < len_) {
            const char ch = in_[k];
            if (escapes && ch == '\\') {
                k += 2;
            } else if (ch == quote) {
                if (k + 1 < len_ && in_[k + 1] == quote) {
                    k += 2;
                } else {
                    return k;
                }
            } else {
                ++k;
            }
        }
        return len_;
    }

    Pos closedBy(Pos j, char quote, bool escapes, RegionKind kind) {
        return protect(j, closing(j, quote, escapes), kind);
    }

    // "--" (or "#") up to the line break, which stays one.
    Pos lineComment(Pos j) {
        Pos k = j + 1;
        while (k < len_ && !isLineBreak(in_[k])) ++k;
        protect(j, k - 1, RegionKind::kComment);
        return k < len_ ? collapseRun(k, k, true) : k;
    }

    Pos blockComment(Pos j) {
        const bool nests = c_.dialect != Dialect::kMySql;
        int depth = 1;
        Pos k = j + 2;
        while (k < len_) {
            if (in_[k] == '*' && k + 1 < len_ && in_[k + 1] == '/') {
                k += 2;
                if (--depth == 0) break;
            } else if (nests && in_[k] == '/' && k + 1 < len_ && in_[k + 1] == '*') {
                k += 2;
                ++depth;
            } else {
                ++k;
            }
        }
        // Unclosed, it runs to the end of the statement.
        return protect(j, std::min(k, len_) - 1, RegionKind::kComment);
    }

    // $tag$ ... $tag$; the tag is empty or a word that starts with no digit.
    // A "$" that continues a word ("v$session") or starts "$1" opens none.
    Pos dollarQuoted(Pos j) {
        if (j > 0 && (isWordByte(in_[j - 1]) || in_[j - 1] == '$')) return j;
        Pos k = j + 1;
        if (k < len_ && isTagStart(in_[k]))
            while (k < len_ && isWordByte(in_[k])) ++k;
        if (k >= len_ || in_[k] != '$') return j;
        const std::string_view tag(in_ + j, static_cast<std::size_t>(k - j + 1));
        const std::string_view rest(in_ + k + 1, static_cast<std::size_t>(len_ - k - 1));
        const std::size_t at = rest.find(tag);
        const Pos close =
            at == std::string_view::npos ? len_ - 1 : k + 1 + static_cast<Pos>(at + tag.size()) - 1;
        return protect(j, close, RegionKind::kQuoted);
    }

    // Copies [open, close] unchanged and records it; close == len_ means the
    // region runs to the end.
    Pos protect(Pos open, Pos close, RegionKind kind) {
        close = std::min(close, len_ - 1);
        const Pos at = out_;
        copy(open, close - open + 1);
        c_.regions.push_back({at, out_ - 1, kind});
        regionFloor_ = out_;
        return close + 1;
    }

    void shrinkLastPiece() {
        Piece &last = c_.pieces.back();
        if (--last.length == 0) c_.pieces.pop_back();
    }

    Call &c_;
    const char *in_;
    Pos len_;
    char *verbatim_;
    char *search_;
    const Openers &openers_;
    Pos out_ = 0;
    Pos regionFloor_ = 0;  // no region may reach back before this
    bool quotesOpen_ = true;
};

// The length of the statement without its trailing whitespace: trailing
// spaces always go (the first character is never tested, so a text of
// spaces keeps one); a trailing run that holds a line break goes whole.
std::size_t trimmedLength(std::string_view in) {
    std::size_t len = in.size();
    if (len == 0) return 0;
    std::size_t i = len - 1;
    while (i > 0 && in[i] == ' ') --i;
    std::size_t run = i + 1;
    while (run > 0 && isRunByte(in[run - 1])) --run;
    bool holdsBreak = false;
    for (std::size_t k = run; k <= i && !holdsBreak; ++k) holdsBreak = isLineBreak(in[k]);
    return holdsBreak ? run : i + 1;
}

}  // namespace

void prepare(Call &c, std::string_view in) {
    const std::size_t len = trimmedLength(in);

    // Both copies in one block, obtained however short the statement is.
    // The search copy is followed by zeros, so that the scan may read whole
    // blocks past its end.
    char *verbatim = static_cast<char *>(c.memory->allocate(2 * (len + 1) + kScanPadding, 16));
    char *search = verbatim + len + 1;
    c.regions.reserve(std::min<std::size_t>(len / 8 + 4, kMaxLiterals));
    // Most statements hold no line break, and then the copies are the
    // statement itself.
    copyFolded(in.data(), len, verbatim, search);
    std::memset(search + len, 0, kScanPadding + 1);
    c.verbatim = verbatim;
    c.search = search;
    Lexer lexer(c, in.data(), static_cast<Pos>(len), verbatim, search);
    Pos out = 0;
#if defined(__SSE2__)
    c.scanned = c.dialect == Dialect::kStandard && !std::memchr(in.data(), '\r', len) &&
                !std::memchr(in.data(), '\n', len);
    if (c.scanned) {
        reserveScanTables(c, len);
        if (len > 0) noteKeyword(c, 0);
        lexer.runFused();
        out = static_cast<Pos>(len);
        if (c.keepPositions && len > 0) c.pieces.push_back({0, 0, static_cast<Pos>(len)});
    }
#endif
    if (!c.scanned) out = lexer.run();
    verbatim[out] = '\0';
    std::memset(search + out, 0, len - static_cast<std::size_t>(out) + kScanPadding + 1);
    c.verbatim = verbatim;
    c.search = search;
    c.end = out;
}

namespace {

// Scans [p, stop), which lies outside every region.
void scanGap(Call &c, Pos p, Pos stop) {
    const char *s = c.search;
#if defined(__SSE2__)
    // Most characters are plain: find the others sixteen at a time. The
    // padding after the text is zeros, which are plain.
    const __m128i comma = _mm_set1_epi8(','), open = _mm_set1_epi8('('), close = _mm_set1_epi8(')'),
                  space = _mm_set1_epi8(' ');
    for (; p < stop; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, space)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (stop - p < 16) mask &= (1u << (stop - p)) - 1;
        while (mask) {
            scanOne(c, p + __builtin_ctz(mask));
            mask &= mask - 1;
        }
    }
#else
    for (; p < stop; ++p)
        if (kClasses[static_cast<unsigned char>(s[p])] != kPlain) scanOne(c, p);
#endif
}

}  // namespace

void scan(Call &c) {
    if (c.scanned) return;
    const Pos end = c.end;
    reserveScanTables(c, static_cast<std::size_t>(end));
    if (end > 0 && !insideRegion(c, 0)) noteKeyword(c, 0);
    Pos p = 0;
    for (const Region &r : c.regions) {
        scanGap(c, p, r.open);
        p = r.close + 1;
    }
    scanGap(c, p, end);
}

bool insideRegion(const Call &c, Pos p) {
    auto it = std::upper_bound(c.regions.begin(), c.regions.end(), p,
                               [](Pos q, const Region &r) { return q < r.open; });
    return it != c.regions.begin() && std::prev(it)->close >= p;
}

}  // namespace orvalt::detail
