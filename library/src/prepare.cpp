// Preparation: trimming, the two copies, the protected regions (quoted
// literals and names, comments, dollar quotes) and the whitespace runs that
// hold a line break; then one pass that finds what lies outside the regions.
#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dialect.h"
#include "engine.h"

namespace orvalt::detail {

namespace {

void copyFolded(const char *from, std::size_t n, char *verbatim, char *search) {
    std::memcpy(verbatim, from, n);
    // Only A to Z fold; every other byte, 8-bit ones included, stays. A to Z
    // have bit 5 clear, so setting it folds them.
    std::size_t i = 0;
#if defined(__SSE2__)
    // Signed compares: 8-bit bytes are negative and never in A to Z.
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1),
                  bit5 = _mm_set1_epi8(0x20);
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(search + i),
                         _mm_or_si128(v, _mm_and_si128(upper, bit5)));
    }
#endif
    const auto *in = reinterpret_cast<const unsigned char *>(from);
    auto *out = reinterpret_cast<unsigned char *>(search);
    for (; i < n; ++i) {
        const unsigned char upper = static_cast<unsigned char>(in[i] - 'A') < 26;
        out[i] = in[i] | static_cast<unsigned char>(upper << 5);
    }
}

// The first copies of the whole statement (n bytes at `from`), into the
// block that prepare allocates: the verbatim copy, then the search copy
// and its padding. Blocks may be read past the verbatim copy's end and
// written into the padding, which is cleared afterwards. Returns whether the
// statement holds a line break.
bool copyWhole(const char *from, std::size_t n, char *verbatim, char *search) {
#if defined(__SSE2__)
    std::memcpy(verbatim, from, n);
    const __m128i beforeA = _mm_set1_epi8('A' - 1), afterZ = _mm_set1_epi8('Z' + 1),
                  bit5 = _mm_set1_epi8(0x20), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    __m128i breaks = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(verbatim + i));
        if (n - i < 16) {
            // Past the end lie bytes of no meaning: make them zeros.
            const __m128i index =
                _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            v = _mm_and_si128(v, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(n - i)), index));
        }
        const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
        breaks = _mm_or_si128(breaks, _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(search + i),
                         _mm_or_si128(v, _mm_and_si128(upper, bit5)));
    }
    return _mm_movemask_epi8(breaks) != 0;
#else
    copyFolded(from, n, verbatim, search);
    return std::memchr(from, '\r', n) || std::memchr(from, '\n', n);
#endif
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
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}
bool isTagStart(char ch) {
    return isWordByte(ch) && !isDigit(ch);
}
// A "$" continues a name in every dialect ("v$session").
bool isNameByte(char ch) {
    return isWordByte(ch) || ch == '$';
}
// What may follow "--" in a dialect where a comment needs a blank after it.
bool isBlankOrControl(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u <= 0x20 || u == 0x7F;
}
bool isHorizontalBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\f';
}

// Every key word's text holds at least four bytes; their first four bytes
// tell them apart from most other words without a call.
constexpr std::uint32_t prefixOf(std::string_view text) {
    return std::uint32_t(static_cast<unsigned char>(text[0])) |
           std::uint32_t(static_cast<unsigned char>(text[1])) << 8 |
           std::uint32_t(static_cast<unsigned char>(text[2])) << 16 |
           std::uint32_t(static_cast<unsigned char>(text[3])) << 24;
}
constexpr bool allTextsHoldFourBytes() {
    for (const Keyword &k : kKeywords)
        if (k.text.size() < 4) return false;
    return true;
}
static_assert(allTextsHoldFourBytes());

// The prefixes hash without collision into a table of 256, so that one load
// and one compare tell whether a word may be a key word. Empty slots hold
// the first prefix, which hashes elsewhere, so no word matches them.
inline constexpr int kPrefixHashShift = 24;
constexpr std::uint32_t prefixSlot(std::uint32_t word, std::uint32_t multiplier) {
    return (word * multiplier) >> kPrefixHashShift;
}
constexpr std::uint32_t findPrefixMultiplier() {
    for (std::uint32_t m = 0x9E3779B1u;; m += 2) {
        bool used[256] = {};
        bool clash = false;
        for (const Keyword &k : kKeywords) {
            const std::uint32_t slot = prefixSlot(prefixOf(k.text), m);
            clash = clash || used[slot];
            used[slot] = true;
        }
        if (!clash) return m;
    }
}
inline constexpr std::uint32_t kPrefixMultiplier = findPrefixMultiplier();
inline constexpr auto kPrefixTable = [] {
    std::array<std::uint32_t, 256> t{};
    t.fill(prefixOf(kKeywords[0].text));
    for (const Keyword &k : kKeywords)
        t[prefixSlot(prefixOf(k.text), kPrefixMultiplier)] = prefixOf(k.text);
    return t;
}();

// The four bytes at s, first byte lowest.
inline std::uint32_t wordAt(const char *s) {
    std::uint32_t word;
    std::memcpy(&word, s, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

// Whether a key word may start where `word` (wordAt) was read.
inline bool mayBeKeyword(std::uint32_t word) {
    return kPrefixTable[prefixSlot(word, kPrefixMultiplier)] == word;
}

// "and " or "or " follows.
inline bool isConnective(std::uint32_t word) {
    return word == prefixOf("and ") || (word & 0xFFFFFF) == (prefixOf("or  ") & 0xFFFFFF);
}

// The bytes of a block of sixteen that the scan records, one bit per byte.
struct Marks {
    unsigned commas = 0;
    unsigned parens = 0;   // "(" and ")"
    unsigned starts = 0;   // " " and "(": a key word may follow
    unsigned openers = 0;  // bytes that may open a region (the fused pass only)
};

// The marks of the sixteen bytes at s, all readable.
inline Marks marksOf(const char *s) {
    Marks m;
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
    const auto bits = [&v](char ch) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(ch))));
    };
    const unsigned open = bits('(');
    m.commas = bits(',');
    m.parens = open | bits(')');
    m.starts = open | bits(' ');
    const __m128i openers = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('-')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('$'))));
    m.openers = static_cast<unsigned>(_mm_movemask_epi8(openers));
#else
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned bit = 1u << i;
        switch (s[i]) {
            case ',':
                m.commas |= bit;
                break;
            case '(':
                m.parens |= bit;
                m.starts |= bit;
                break;
            case ')':
                m.parens |= bit;
                break;
            case ' ':
                m.starts |= bit;
                break;
            case '\'':
            case '"':
            case '-':
            case '/':
            case '$':
                m.openers |= bit;
                break;
            default:
                break;
        }
    }
#endif
    return m;
}

inline int lowestBit(unsigned mask) {
    return __builtin_ctz(mask);
}

// Records the marked bytes of the block at `base` that `keep` selects: the
// commas, the parentheses, " and " and " or ", and the key words after a
// space or "(". Each table stays in text order. The search copy is followed
// by zeros, so that the look ahead stays in it; no region starts with a
// letter of " and ", " or " or a key word, so it never matches into one.
[[gnu::always_inline]] inline void record(Call &c, Pos base, const Marks &m, unsigned keep) {
    for (unsigned k = m.commas & keep; k; k &= k - 1) c.commas.push_back(base + lowestBit(k));
    for (unsigned k = m.parens & keep; k; k &= k - 1) c.parens.push_back(base + lowestBit(k));
    for (unsigned k = m.starts & keep; k; k &= k - 1) {
        const Pos p = base + lowestBit(k);
        const std::uint32_t word = wordAt(c.search + p + 1);
        if (isConnective(word) && c.search[p] == ' ') c.connectives.push_back(p);
        if (mayBeKeyword(word)) noteKeyword(c, p + 1);
    }
}

// The bits of the first n bytes of a block.
inline unsigned firstBytes(Pos n) {
    return n >= 16 ? 0xFFFFu : (1u << n) - 1;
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
    Vec<Pos> joinRuns_;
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
    char *verbatim = static_cast<char *>(c.memory->take(2 * (len + 1) + kScanPadding, 16));
    char *search = verbatim + len + 1;
    c.regions.reserve(std::min<std::size_t>(len / 8 + 4, kMaxLiterals));
    // Most statements hold no line break, and then the copies are the
    // statement itself.
    const bool holdsBreak = copyWhole(in.data(), len, verbatim, search);
    std::memset(search + len, 0, kScanPadding + 1);
    c.verbatim = verbatim;
    c.search = search;
    Lexer lexer(c, in.data(), static_cast<Pos>(len), verbatim, search, holdsBreak);
    Pos out = 0;
#if defined(__SSE2__)
    c.scanned = searchesBlocks(c.dialect) && !holdsBreak;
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

// Scans [p, stop), which lies outside every region. The padding after the
// text is zeros, which are not marked.
void scanGap(Call &c, Pos p, Pos stop) {
    for (; p < stop; p += 16) record(c, p, marksOf(c.search + p), firstBytes(stop - p));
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
