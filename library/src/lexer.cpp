// The lexer (lexer.h): one Lexer per statement, reading the dialect's row.
#include "lexer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "byte_classes.h"
#include "dialect.h"
#include "folded_copy.h"
#include "marks.h"

namespace orvalt::detail {

namespace {

// The bytes that may start a region or a line break, per dialect.
using Openers = std::array<bool, 256>;
constexpr Openers openersOf(const DialectForms &f) {
    Openers is{};
    for (const char ch : {'\'', '"', '-', '/', '\r', '\n'})
        is[static_cast<unsigned char>(ch)] = true;
    if (f.dollarQuotes) is['$'] = true;
    if (f.hashComments) is['#'] = true;
    if (f.backtickNames) is['`'] = true;
    if (f.bracketNames) is['['] = true;
    return is;
}
inline constexpr auto kOpeners = [] {
    std::array<Openers, kDialectCount> t{};
    for (std::size_t i = 0; i < kDialectCount; ++i) t[i] = openersOf(kDialectForms[i]);
    return t;
}();
// The openers that the block searches look for, sixteen bytes at a time;
// a dialect whose openers are these uses them.
inline constexpr Openers kBlockOpeners = [] {
    Openers is{};
    for (const char ch : {'\'', '"', '-', '/', '$', '\r', '\n'})
        is[static_cast<unsigned char>(ch)] = true;
    return is;
}();
inline constexpr auto kSearchesBlocks = [] {
    std::array<bool, kDialectCount> t{};
    for (std::size_t i = 0; i < kDialectCount; ++i) t[i] = kOpeners[i] == kBlockOpeners;
    return t;
}();
bool searchesBlocks(Dialect d) {
    return kSearchesBlocks[static_cast<std::size_t>(d)];
}

// Copies the statement into the two copies, keeping every byte of a
// protected region and turning each whitespace run that holds a line break
// into one space, or into one line end where a line break means something:
// right after a "--" comment, which that break ends, and between two string
// constants, which a line break joins into one.
class Lexer {
  public:
    // The copies already hold the statement byte for byte: bytes are only
    // written again once a collapsed run has moved the rest forward.
    Lexer(Call &c, const char *in, Pos len, char *verbatim, char *search, bool holdsBreak)
        : c_(c),
          in_(in),
          len_(len),
          verbatim_(verbatim),
          search_(search),
          forms_(formsOf(c.dialect)),
          openers_(kOpeners[static_cast<std::size_t>(c.dialect)]),
          blocks_(searchesBlocks(c.dialect)),
          holdsBreak_(holdsBreak),
          joinRuns_(c.memory) {}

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
    // For a statement without line breaks in a dialect whose openers the
    // block search knows, nothing moves: the copies are final, so the
    // punctuation and key words outside the regions are found in the same
    // pass that finds the regions.
    void runFused() {
        const char *s = search_;
        Pos p = 0;
        // The search copy is padded with zeros, so whole blocks may be read
        // past the end; marks there are masked off. What lies before the
        // block's first region opener is recorded; the opener then starts a
        // region, and the scan goes on after it, or it is plain.
        while (p < len_) {
            const Marks m = marksOf(s + p);
            const unsigned valid = firstBytes(len_ - p);
            const unsigned openers = m.openers & valid;
            record(c_, p, m, openers ? (openers & (0u - openers)) - 1 : valid);
            if (!openers) {
                p += 16;
                continue;
            }
            const Pos at = p + lowestBit(openers);
            p = at + 1;
            out_ = at;
            const Pos next = region(at);
            if (next > at) p = next;
        }
        out_ = len_;
    }
#endif

  private:
    Pos nextOpener(Pos i) const {
#if defined(__SSE2__)
        // Most statements hold few openers: look for them sixteen at a time,
        // within the caller's bytes only.
        if (blocks_) {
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
        const Pos next = region(j);
        if (next > j) return next;
        put(j, ch, search(ch));
        endJoin();
        return j + 1;
    }

    static char search(char ch) {
        return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch | 0x20) : ch;
    }

    // The run of blanks and line breaks from runStart becomes one space, or
    // one line end when it ends a "--" comment. That one is written as the
    // call's line end, or as a lone CR where the run holds no LF: a
    // database that ends the comment at LF only still reads on to the same
    // place.
    Pos collapseRun(Pos runStart, Pos j, bool endsComment) {
        Pos k = j;
        bool lf = false;
        for (; k < len_ && isRunByte(in_[k]); ++k) lf = lf || in_[k] == '\n';
        if (endsComment) {
            c_.lineEnds.push_back(out_);
            put(runStart, lf ? '\n' : '\r', ' ');
        } else {
            if (joinOpen(runStart)) joinRuns_.push_back(out_);
            put(runStart, ' ', ' ');
        }
        if (joinFrom_ != kNone) joinFrom_ = k;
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
                if (next != '-' ||
                    (forms_.dashNeedsBlank && j + 2 < len_ && !isBlankOrControl(in_[j + 2])))
                    return j;
                return lineComment(j);
            case '#':
                return forms_.hashComments ? lineComment(j) : j;
            case '/':
                return next == '*' ? blockComment(j) : j;
            case '$':
                return forms_.dollarQuotes ? dollarQuoted(j) : j;
            case '`':
                return forms_.backtickNames ? name(j, '`', true) : j;
            case '[':
                return forms_.bracketNames ? name(j, ']', forms_.bracketDoubling) : j;
            default:
                return j;
        }
    }

    Pos quoted(Pos j) {
        // E'...': the E is the last byte copied, and starts a token of its
        // own (no name byte before it, or the end of a region).
        const Pos e = out_ - 1;
        if (forms_.escapeStrings && in_[j] == '\'' && j > 0 && (in_[j - 1] | 0x20) == 'e' &&
            e >= regionFloor_ && (j - 1 == inFloor_ || !isNameByte(in_[j - 2]))) {
            const Pos close = closing(j, '\'', true);
            // The E joins its literal, so that the region starts where the
            // literal does.
            --out_;
            if (c_.keepPositions && !c_.scanned) shrinkLastPiece();
            return holdsBreak_ ? stringConstant(j - 1, close)
                               : protect(j - 1, close, RegionKind::kQuoted);
        }
        if (!quotesOpen_) return j;
        const Pos close = closing(j, in_[j], forms_.backslashEscapes);
        // A quote that is never closed protects nothing, and no later
        // quote does either.
        if (close == len_) {
            quotesOpen_ = false;
            return j;
        }
        // Without line breaks nothing joins.
        if (!holdsBreak_) return protect(j, close, RegionKind::kQuoted);
        if (in_[j] == '\'' || forms_.doubleQuotedStrings) return stringConstant(j, close);
        endJoin();
        return protect(j, close, RegionKind::kQuoted);
    }

    // The closing quote of the quote at j, or len_; a doubled quote stands
    // for itself, and with `escapes` a backslash escapes the next byte.
    Pos closing(Pos j, char quote, bool escapes) const {
        Pos k = j + 1;
        if (!escapes) {
            for (;;) {
                k = find(k, quote);
                if (k == len_) return len_;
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

    // The first position from k on that holds ch, or len_. It reads the
    // search copy, which still holds the statement's bytes from the current
    // position on (only A to Z differ, never a quote) and is padded with
    // zeros, so that whole blocks may be read.
    Pos find(Pos k, char ch) const {
#if defined(__SSE2__)
        const __m128i wanted = _mm_set1_epi8(ch);
        for (; k < len_; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(search_ + k));
            if (const unsigned hits =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))))
                return std::min(len_, k + lowestBit(hits));
        }
        return len_;
#else
        const void *hit = std::memchr(in_ + k, ch, static_cast<std::size_t>(len_ - k));
        return hit ? static_cast<Pos>(static_cast<const char *>(hit) - in_) : len_;
#endif
    }

    // A quoted name: `...` or [...]; unclosed, it runs to the end.
    Pos name(Pos j, char quote, bool doubling) {
        endJoin();
        const Pos close = doubling ? closing(j, quote, false) : find(j + 1, quote);
        return protect(j, close, RegionKind::kQuoted);
    }

    // "--" (or "#") up to the line break that ends it in the dialect, which
    // stays one. Where only an LF ends it, a CR right before that LF
    // belongs to the line end.
    Pos lineComment(Pos j) {
        // Between string constants the join goes on past the comment.
        joinOpen(j);
        Pos k = j + 1;
        if (forms_.crEndsComments) {
            while (k < len_ && !isLineBreak(in_[k])) ++k;
        } else {
            k = find(k, '\n');
            if (k < len_ && in_[k - 1] == '\r' && k - 1 > j) --k;
        }
        const Pos next = protect(j, k - 1, RegionKind::kComment);
        if (frozen_) return next;
        return k < len_ ? collapseRun(k, k, true) : k;
    }

    Pos blockComment(Pos j) {
        const bool joins = joinOpen(j);
        const bool nests = forms_.nestingComments;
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
        const Pos next = protect(j, std::min(k, len_) - 1, RegionKind::kComment);
        if (joins) joinFrom_ = next;
        return next;
    }

    // $tag$ ... $tag$; the tag is empty or a word that starts with no digit.
    // A "$" that continues the token before it ("v$session", "$1") opens
    // none; one that follows a number, a parameter or another region does.
    Pos dollarQuoted(Pos j) {
        if (continuesToken(j)) return j;
        Pos k = j + 1;
        if (k < len_ && isTagStart(in_[k]))
            while (k < len_ && isWordByte(in_[k])) ++k;
        if (k >= len_ || in_[k] != '$') return j;
        const std::string_view tag(in_ + j, static_cast<std::size_t>(k - j + 1));
        const std::string_view rest(in_ + k + 1, static_cast<std::size_t>(len_ - k - 1));
        const std::size_t at = rest.find(tag);
        const Pos close =
            at == std::string_view::npos ? len_ - 1 : k + 1 + static_cast<Pos>(at + tag.size()) - 1;
        endJoin();
        return protect(j, close, RegionKind::kQuoted);
    }

    // Whether the "$" at j is part of the token before it, read as
    // PostgreSQL's scanner reads it: the bytes of names and "$" before j,
    // back to the end of the last region, are read forward as tokens. A
    // name takes every such byte, "$" among them; so does a number or a
    // parameter that a letter follows (an error, read as one token). A
    // number or a parameter ($1) ends before a "$". The reading goes on
    // from the last "$" asked about when it stands in the same run, so that
    // a run of many "$" is read once.
    bool continuesToken(Pos j) {
        const Pos floor = std::max(inFloor_, lastDollar_ + 1);
        Pos p = j;
        while (p > floor && isNameByte(in_[p - 1])) --p;
        bool inToken = false;
        if (p == floor && lastDollar_ >= inFloor_) {
            if (lastInToken_) {
                inToken = true;
            } else {
                p = lastDollar_;
            }
        }
        if (!inToken) inToken = readsAsName(p, j);
        lastDollar_ = j;
        lastInToken_ = inToken;
        return inToken;
    }
    bool readsAsName(Pos p, Pos j) const {
        while (p < j) {
            if (isTagStart(in_[p])) return true;
            if (in_[p] == '$') {
                ++p;
                if (p == j || !isDigit(in_[p])) continue;
            }
            while (p < j && isDigit(in_[p])) ++p;
            if (p < j && isTagStart(in_[p])) return true;
        }
        return false;
    }

    // A string constant from open to close: one that a line break after an
    // earlier one joins to it gets the line ends of the runs between them.
    [[gnu::noinline]] Pos stringConstant(Pos open, Pos close) {
        if (joinOpen(prefixStart(open)) && !joinRuns_.empty()) joinLines();
        joinRuns_.clear();
        const Pos next = protect(open, close, RegionKind::kQuoted);
        joinFrom_ = frozen_ ? kNone : next;
        return next;
    }

    // Where the constant whose quote (or E) is at q starts: B'', X'', N''
    // and U&'' begin with their prefix.
    Pos prefixStart(Pos q) const {
        if (q >= 2 && in_[q - 1] == '&' && (in_[q - 2] | 0x20) == 'u') return q - 2;
        if (q >= 1) {
            const char l = static_cast<char>(in_[q - 1] | 0x20);
            if (l == 'b' || l == 'x' || l == 'n') return q - 1;
        }
        return q;
    }

    // Whether only blanks lie between the last string constant (and the
    // comments and runs after it) and upTo; ends the join when not.
    bool joinOpen(Pos upTo) {
        if (joinFrom_ == kNone) return false;
        for (Pos p = joinFrom_; p < upTo; ++p) {
            if (!isHorizontalBlank(in_[p])) {
                endJoin();
                return false;
            }
        }
        return true;
    }
    void endJoin() {
        joinFrom_ = kNone;
        joinRuns_.clear();
    }

    // The runs between two string constants become line ends, among the
    // line ends of the comments between them.
    [[gnu::noinline]] void joinLines() {
        const std::size_t before = c_.lineEnds.size();
        for (const Pos p : joinRuns_) {
            verbatim_[p] = '\n';
            c_.lineEnds.push_back(p);
        }
        Pos *const first =
            std::lower_bound(c_.lineEnds.begin(), c_.lineEnds.begin() + before, joinRuns_[0]);
        std::sort(first, c_.lineEnds.end());
    }

    // Copies [open, close] unchanged and records it; close == len_ means the
    // region runs to the end. Once the table is full, keepRest takes over.
    Pos protect(Pos open, Pos close, RegionKind kind) {
        if (static_cast<int>(c_.regions.size()) >= kMaxLiterals) [[unlikely]]
            return keepRest(open);
        close = std::min(close, len_ - 1);
        const Pos at = out_;
        // Regions are in text order and never overlap.
        assert(c_.regions.empty() || c_.regions.back().close < at);
        copy(open, close - open + 1);
        c_.regions.push_back({at, out_ - 1, kind});
        regionFloor_ = out_;
        inFloor_ = close + 1;
        return close + 1;
    }

    // The region that finds no place in the full table and everything
    // after it stay as they are: one last region of the kind kRest, so that
    // no break and no collapsed run changes text that the tables no longer
    // describe.
    [[gnu::noinline]] Pos keepRest(Pos open) {
        frozen_ = true;
        const Pos at = out_;
        copy(open, len_ - open);
        c_.regions.push_back({at, out_ - 1, RegionKind::kRest});
        return len_;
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
    const DialectForms &forms_;
    const Openers &openers_;
    const bool blocks_;      // the openers are the block search's
    const bool holdsBreak_;  // the statement holds a CR or LF
    Pos out_ = 0;
    Pos regionFloor_ = 0;  // no region may reach back before this
    Pos inFloor_ = 0;      // the statement's position after the last region
    bool quotesOpen_ = true;
    bool frozen_ = false;  // the region table is full: the rest was copied as it is
    // The last "$" that continuesToken read, and whether it continued a
    // token.
    Pos lastDollar_ = kNone;
    bool lastInToken_ = false;
    // After a string constant: where the blanks, comments and runs that
    // follow it go on (kNone once anything else comes), and the runs among
    // them (positions in the copies), which become line ends if another
    // string constant follows.
    Pos joinFrom_ = kNone;
    Table<Pos> joinRuns_;
};

}  // namespace

Pos lex(Call &c, const char *in, Pos len, char *verbatim, char *search, bool holdsBreak) {
    Lexer lexer(c, in, len, verbatim, search, holdsBreak);
#if defined(__SSE2__)
    c.scanned = searchesBlocks(c.dialect) && !holdsBreak;
    if (c.scanned) {
        reserveScanTables(c, static_cast<std::size_t>(len));
        if (len > 0) noteKeyword(c, 0);
        lexer.runFused();
        if (c.keepPositions && len > 0) c.pieces.push_back({0, 0, len});
        return len;
    }
#endif
    return lexer.run();
}

}  // namespace orvalt::detail
