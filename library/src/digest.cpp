// Normalising and fingerprinting over the modern layout's tokens: one walk
// over a statement's tokens writes its shape, either as text (normalize) or
// as the fixed spelling that is hashed (fingerprint).
#include "orvalt/digest.h"

#include "fingerprints.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory_resource>

#include "modern/token_bytes.h"
#include "modern/tokens.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace orvalt {

namespace {

using detail::modern::blockCommentEnd;
using detail::modern::classOf;
using detail::modern::continuesWord;
using detail::modern::isBlankOrBreak;
using detail::modern::numberEnd;
using detail::modern::Pos;
using detail::modern::quotedEnd;
using detail::modern::throughEnd;
using detail::modern::Token;
using detail::modern::TokenKind;
using detail::modern::Tokens;
using detail::modern::wordEnd;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

char lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch | 0x20) : ch;
}

bool sameWord(std::string_view word, std::string_view lowerCase) {
    if (word.size() != lowerCase.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(word[i]) != lowerCase[i]) return false;
    return true;
}

// Key words after which a minus is a number's sign, not a subtraction.
constexpr std::array<std::string_view, 26> kBeforeOperand = {
    "select", "where",     "and",      "or",    "not",    "when", "then",  "else",  "having",
    "on",     "by",        "between",  "limit", "offset", "like", "ilike", "is",    "in",
    "return", "returning", "distinct", "all",   "any",    "some", "case",  "values"};

bool beforeOperand(std::string_view word) {
    for (std::string_view w : kBeforeOperand)
        if (sameWord(word, w)) return true;
    return false;
}

// A walk writes every token of the shape to its Out, with whether
// whitespace or a comment stood before it: word() (unquoted, compared
// without case), exact(), constant(), end() (a statement end) and
// directive() (a line of its own that the client reads: "go", which ends a
// statement, or "delimiter X"), guard() (a comment that must stay) and
// finalEnd() (the last statement end, which does not count). The two Outs
// are the text and the hash.
template <class Out>
class Walk {
  public:
    Walk(std::string_view text, const Tokens &tokens, Dialect dialect)
        : s_(text), t_(tokens), dialect_(dialect) {
        // Constants are numbered after the statement's own $N parameters, so
        // that the two never share a number.
        for (const Token &t : t_) {
            if (t.kind != TokenKind::kParameter || s_[t.begin] != '$') continue;
            std::uint64_t n = 0;
            const char *from = s_.data() + t.begin + 1;
            const auto [ptr, ec] = std::from_chars(from, s_.data() + t.end, n);
            if (ec == std::errc() && ptr == s_.data() + t.end && n >= next_) next_ = n + 1;
        }
    }

    void run(Out &out) {
        out_ = &out;
        walk(0, t_.size());
        if (pendingEnd_ && !pendingBatch_) out_->finalEnd(pendingEndText_);
        out_ = nullptr;
    }

  private:
    std::string_view text(std::size_t i) const {
        return s_.substr(t_[i].begin, t_[i].end - t_[i].begin);
    }

    bool comment(std::size_t i) const { return detail::modern::isComment(t_[i].kind); }

    // The first token from i on that is not a comment, or t_.size().
    std::size_t next(std::size_t i) const {
        while (i < t_.size() && comment(i)) ++i;
        return i;
    }

    bool isConstant(std::size_t i) const {
        if (i >= t_.size()) return false;
        const TokenKind k = t_[i].kind;
        // MySQL reads "..." as a string unless ANSI_QUOTES is set.
        return k == TokenKind::kNumber || k == TokenKind::kString || k == TokenKind::kDollar ||
               (k == TokenKind::kQuotedName && dialect_ == Dialect::kMySql &&
                s_[t_[i].begin] == '"');
    }

    // The last token of the constant that starts at i: a string continues
    // over the strings that follow it (PostgreSQL joins them), and U&'...'
    // takes its UESCAPE '.' along.
    std::size_t constantEnd(std::size_t i) const {
        if (t_[i].kind != TokenKind::kString) return i;
        for (;;) {
            const std::size_t k = next(i + 1);
            if (k < t_.size() && t_[k].kind == TokenKind::kString) {
                i = k;
                continue;
            }
            if (k < t_.size() && t_[k].kind == TokenKind::kWord && sameWord(text(k), "uescape")) {
                const std::size_t e = next(k + 1);
                if (e < t_.size() && t_[e].kind == TokenKind::kString) {
                    i = e;
                    continue;
                }
            }
            return i;
        }
    }

    bool isMinus(std::size_t i) const {
        return i < t_.size() && t_[i].kind == TokenKind::kOperator && text(i) == "-";
    }

    // One item of a constant list at i: [-] constant. The token after it, or kNone.
    std::size_t constantItem(std::size_t i) const {
        if (isMinus(i)) {
            i = next(i + 1);
            if (i >= t_.size() || t_[i].kind != TokenKind::kNumber) return kNone;
        }
        return isConstant(i) ? constantEnd(i) + 1 : kNone;
    }

    // A parenthesised list of one or more constants at i (its "("): the
    // index of its ")", or kNone.
    std::size_t constantList(std::size_t i) const {
        if (i >= t_.size() || t_[i].kind != TokenKind::kOpen || s_[t_[i].begin] != '(')
            return kNone;
        for (std::size_t k = next(i + 1);;) {
            const std::size_t after = constantItem(k);
            if (after == kNone) return kNone;
            k = next(after);
            if (k >= t_.size()) return kNone;
            if (t_[k].kind == TokenKind::kClose) return k;
            if (t_[k].kind != TokenKind::kComma) return kNone;
            k = next(k + 1);
        }
    }

    // A minus at i that PostgreSQL's grammar folds into the number after it.
    bool isSign(std::size_t i) const {
        if (!isMinus(i)) return false;
        const std::size_t k = next(i + 1);
        if (k >= t_.size() || t_[k].kind != TokenKind::kNumber) return false;
        if (last_ == kNone) return true;
        switch (t_[last_].kind) {
            case TokenKind::kOperator:
            case TokenKind::kOpen:
            case TokenKind::kComma:
            case TokenKind::kEnd:
            case TokenKind::kDirective:
                return true;
            case TokenKind::kWord:
                return beforeOperand(text(last_));
            default:
                return false;
        }
    }

    // An operator such as "=-" before a number: PostgreSQL reads "=" and a
    // sign (a trailing + or - leaves an operator made of + - * / < > = only).
    bool endsInSign(std::size_t i) const {
        if (t_[i].kind != TokenKind::kOperator) return false;
        const std::string_view op = text(i);
        if (op.size() < 2 || op.back() != '-') return false;
        if (op.find_first_not_of("+-*/<>=") != std::string_view::npos) return false;
        const std::size_t k = next(i + 1);
        if (k >= t_.size() || t_[k].kind != TokenKind::kNumber) return false;
        // A mysql "--" left before a dropped comment would start one.
        return k == i + 1 || !op.substr(0, op.size() - 1).ends_with("--");
    }

    // In mysql "--" starts a comment only before a blank or the end: an
    // operator ending in "--" right before a comment would start one in the
    // shape once the comment is gone, so that comment stays (and the hash
    // does not count it).
    bool guards(std::size_t i) const {
        return dialect_ == Dialect::kMySql && !t_[i].space && i > 0 && last_ == i - 1 &&
               t_[last_].kind == TokenKind::kOperator && text(last_).ends_with("--");
    }

    bool spaceBefore(std::size_t i) {
        const bool space = t_[i].space || skipped_;
        skipped_ = false;
        return space;
    }

    void emitConstant(std::size_t i, bool space) {
        out_->constant(next_++, space);
        last_ = i;
    }

    // Writes tokens [from, to).
    void walk(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const Token &t = t_[i];
            if (detail::modern::isComment(t.kind)) {
                if (guards(i)) {
                    out_->guard(text(i), t.kind == TokenKind::kLineComment);
                    last_ = i;
                } else {
                    skipped_ = true;
                }
                continue;
            }
            const bool batchEnd =
                t.kind == TokenKind::kDirective && sameWord(text(i).substr(0, 2), "go");
            if (t.kind == TokenKind::kEnd || batchEnd) {
                // Written only when more follows: a final ";" or "go" does not
                // count, and several in a row count as one.
                if (!pendingEnd_ || batchEnd) {
                    pendingEndText_ = text(i);
                    pendingSpace_ = spaceBefore(i);
                    pendingBatch_ = batchEnd;
                }
                skipped_ = false;
                pendingEnd_ = true;
                last_ = i;
                continue;
            }
            if (pendingEnd_) {
                if (pendingBatch_)
                    out_->directive(pendingEndText_, true);
                else
                    out_->end(pendingEndText_, pendingSpace_);
                pendingEnd_ = false;
            }
            if (t.kind == TokenKind::kDirective) {
                skipped_ = false;
                out_->directive(text(i), false);
                last_ = i;
                continue;
            }
            const bool space = spaceBefore(i);
            if (isConstant(i)) {
                emitConstant(i, space);
                i = constantEnd(i);
                continue;
            }
            if (isSign(i)) {
                i = next(i + 1);
                skipped_ = false;
                emitConstant(i, space);
                continue;
            }
            if (endsInSign(i)) {
                const std::string_view op = text(i);
                out_->exact(op.substr(0, op.size() - 1), space);
                const std::size_t number = next(i + 1);
                emitConstant(number, t_[number].space || number > i + 1);
                i = number;
                continue;
            }
            if (t.kind == TokenKind::kWord) {
                const bool afterIn = sameWord(text(i), "in");
                const bool values = !afterIn && sameWord(text(i), "values");
                out_->word(text(i), space);
                last_ = i;
                if (afterIn) i = list(i);
                if (values) i = rows(i);
                continue;
            }
            out_->exact(text(i), space);
            last_ = i;
        }
    }

    // After "in" at i: a list of constants becomes "($N, ...)". The index
    // of the last token written.
    std::size_t list(std::size_t i) {
        const std::size_t open = next(i + 1);
        const std::size_t close = constantList(open);
        if (close == kNone) return i;
        out_->exact("(", t_[open].space || open > i + 1);
        emitConstant(next(open + 1), false);
        out_->exact(",", false);
        out_->exact("...", true);
        out_->exact(")", false);
        last_ = close;
        return close;
    }

    // After "values" at i: rows of constants only, any number of them,
    // become the first row followed by ", ...".
    std::size_t rows(std::size_t i) {
        const std::size_t first = next(i + 1);
        std::size_t close = constantList(first);
        if (close == kNone) return i;
        for (;;) {
            const std::size_t comma = next(close + 1);
            if (comma >= t_.size() || t_[comma].kind != TokenKind::kComma) break;
            const std::size_t more = constantList(next(comma + 1));
            if (more == kNone) {
                // A row with anything else in it: every row is written.
                const std::size_t open = next(comma + 1);
                if (open < t_.size() && t_[open].kind == TokenKind::kOpen) return i;
                break;
            }
            close = more;
        }
        const std::size_t firstClose = constantList(first);
        skipped_ = skipped_ || first > i + 1;
        walk(first, firstClose + 1);
        out_->exact(",", false);
        out_->exact("...", true);
        last_ = close;
        return close;
    }

    std::string_view s_;
    const Tokens &t_;
    Dialect dialect_;
    Out *out_ = nullptr;
    std::uint64_t next_ = 1;    // the next constant's number
    std::size_t last_ = kNone;  // the last token written
    bool skipped_ = false;      // a comment was dropped since then
    bool pendingEnd_ = false;
    bool pendingSpace_ = false;
    bool pendingBatch_ = false;  // the pending end is a "go" line
    std::string_view pendingEndText_;
};

// The normalised text.
class ShapeText {
  public:
    explicit ShapeText(std::string &out) : out_(out) {}

    void word(std::string_view text, bool space) { exact(text, space); }
    void exact(std::string_view text, bool space) {
        if (text.empty()) return;
        gap(space, text.front());
        out_ += text;
    }
    void constant(std::uint64_t number, bool space) {
        gap(space, '$');
        char digits[24];
        digits[0] = '$';
        const auto r = std::to_chars(digits + 1, digits + sizeof digits, number);
        out_.append(digits, r.ptr);
    }
    void end(std::string_view text, bool space) { exact(text, space); }
    // The final statement end is left out, unless a mysql operator ending in
    // "--" comes before it: at the very end, that would read as a comment.
    void finalEnd(std::string_view text) {
        if (out_.ends_with("--")) out_ += text;
    }
    void guard(std::string_view comment, bool toLineEnd) {
        out_ += comment;
        lineAfter_ = lineAfter_ || toLineEnd;
    }
    void directive(std::string_view text, bool) {
        if (!out_.empty()) out_ += '\n';
        out_ += text;
        lineAfter_ = true;
    }

  private:
    // One space where the statement had whitespace or a comment, and where
    // two tokens would otherwise read as one ($1 after a word, a word after
    // $1, $1 after the @ or # that starts a name in mysql and tsql, a "."
    // right after the "..." that stands for further rows, since a run of
    // dots is one token).
    void gap(bool space, char first) {
        if (out_.empty()) return;
        if (lineAfter_) {
            out_ += '\n';
            lineAfter_ = false;
        } else if (space || (continuesWord(out_.back()) && continuesWord(first)) ||
                   (first == '$' && (out_.back() == '@' || out_.back() == '#')) ||
                   (first == '.' && out_.back() == '.')) {
            out_ += ' ';
        }
    }

    std::string &out_;
    bool lineAfter_ = false;
};

// The fixed spelling, hashed as it is written.
class ShapeHash {
  public:
    void word(std::string_view text, bool) {
        if (text.size() + 1 > sizeof buffer_) {
            // Longer than the buffer: lowered and hashed a part at a time.
            room(0);
            flush();
            char part[512];
            for (std::size_t at = 0; at < text.size(); at += sizeof part) {
                const std::size_t n = std::min(sizeof part, text.size() - at);
                for (std::size_t i = 0; i < n; ++i) part[i] = lower(text[at + i]);
                XXH3_64bits_update(&state_, part, n);
            }
            return;
        }
        char *to = room(text.size());
        for (const char ch : text) *to++ = lower(ch);
    }
    void exact(std::string_view text, bool) {
        if (text.size() + 1 > sizeof buffer_) {
            // Longer than the buffer: straight to the hash.
            room(0);
            update(text);
            return;
        }
        std::memcpy(room(text.size()), text.data(), text.size());
    }
    void constant(std::uint64_t number, bool) {
        char *to = room(21);
        *to = '$';
        const auto r = std::to_chars(to + 1, to + 21, number);
        used_ -= static_cast<std::size_t>(to + 21 - r.ptr);
    }
    void end(std::string_view, bool) { exact(";", false); }
    void guard(std::string_view, bool) {}
    void finalEnd(std::string_view) {}
    void directive(std::string_view, bool batchEnd) {
        // "delimiter X" only changes how the rest reads.
        if (batchEnd) exact(";", false);
    }

    std::uint64_t digest() {
        // Most statements fit the buffer: hashed in one call.
        if (!streaming_) return XXH3_64bits(buffer_, used_);
        flush();
        return XXH3_64bits_digest(&state_);
    }

  private:
    // Room for the next token of `length` bytes (at most the buffer's
    // size less one), after the space that separates it from the last one.
    char *room(std::size_t length) {
        if (used_ + length + 1 > sizeof buffer_) flush();
        if (!first_) buffer_[used_++] = ' ';
        first_ = false;
        char *at = buffer_ + used_;
        used_ += length;
        return at;
    }
    void update(std::string_view text) {
        flush();
        XXH3_64bits_update(&state_, text.data(), text.size());
    }
    void flush() {
        if (!streaming_) {
            XXH3_64bits_reset(&state_);
            streaming_ = true;
        }
        XXH3_64bits_update(&state_, buffer_, used_);
        used_ = 0;
    }

    char buffer_[4096];
    std::size_t used_ = 0;
    bool first_ = true;
    bool streaming_ = false;
    XXH3_state_t state_;
};

// The fingerprint of a statement in the standard dialect straight from
// its bytes: the walk above, over tokens read one at a time where they are
// needed and never stored. Most statements of a log are read this way, at
// about one and a half times the speed of storing their tokens first; a
// statement with a form this reading does not follow (a template, or a $N
// parameter above the number a constant before it took) is left to the
// walk over tokens.
class QuickHash {
    using enum detail::modern::Class;

  public:
    QuickHash(std::string_view text, ShapeHash &out)
        : s_(text.data()), n_(static_cast<Pos>(text.size())), out_(out) {}

    // False when the walk over tokens has to read the text instead.
    bool run() {
        Pos at = 0;
        bool pendingEnd = false;
        for (;;) {
            const Tok t = scan(at);
            if (t.kind == Kind::kDone || bail_) break;
            at = t.end;
            if (t.kind == Kind::kEnd) {
                // Written only when more follows: a final ";" does not
                // count, and several in a row count as one.
                pendingEnd = true;
                last_ = t;
                continue;
            }
            if (pendingEnd) {
                out_.end(";", false);
                pendingEnd = false;
            }
            if (t.kind == Kind::kNumber || t.kind == Kind::kString || t.kind == Kind::kDollar) {
                constant(t);
                at = constantEnd(t).end;
                continue;
            }
            if (isMinus(t)) {
                const Tok number = scan(t.end);
                if (number.kind == Kind::kNumber && signAfterLast()) {
                    constant(number);
                    at = number.end;
                    continue;
                }
            }
            if (endsInSign(t)) {
                const Tok number = scan(t.end);
                out_.exact(text(t).substr(0, t.end - t.begin - 1), false);
                constant(number);
                at = number.end;
                continue;
            }
            if (t.kind == Kind::kWord) {
                out_.word(text(t), false);
                last_ = t;
                if (sameWord(text(t), "in"))
                    at = list(t);
                else if (sameWord(text(t), "values"))
                    at = rows(t);
                continue;
            }
            out_.exact(text(t), false);
            last_ = t;
        }
        return !bail_;
    }

  private:
    // What the walk tells apart; kBail: a form left to it. As wide as a
    // position, so that a token is three whole words: a narrower field
    // written alone is read back only once the write lands.
    enum class Kind : std::uint32_t {
        kWord,
        kNumber,
        kString,
        kDollar,
        kOperator,
        kOpen,
        kClose,
        kComma,
        kEnd,
        kOther,  // quoted names, parameters, any other byte: written as they are
        kDone,
        kBail,
    };
    struct Tok {
        Pos begin = 0;
        Pos end = 0;
        Kind kind = Kind::kDone;
    };

    std::string_view text(const Tok &t) const { return {s_ + t.begin, t.end - t.begin}; }

    // The token after the whitespace and comments from i on, as the
    // tokenizer reads it in the standard dialect.
    [[gnu::always_inline]] Tok scan(Pos i) {
        for (;;) {
            while (i < n_ && isBlankOrBreak(s_[i])) ++i;
            if (i + 1 >= n_) break;
            if (s_[i] == '-' && s_[i + 1] == '-') {
                // To the line's end; a lone CR ends it too.
                i += 2;
                while (i < n_ && s_[i] != '\n' && s_[i] != '\r') ++i;
            } else if (s_[i] == '/' && s_[i + 1] == '*') {
                i = blockCommentEnd(s_, i, n_, true);
            } else {
                break;
            }
        }
        if (i >= n_) return {n_, n_, Kind::kDone};
        Tok t = token(i);
        // A quote left open runs to the end, but the text has no trailing
        // whitespace.
        if (t.end == n_)
            while (t.end > t.begin + 1 && isBlankOrBreak(s_[t.end - 1])) --t.end;
        return t;
    }

    // Each token is made whole where it ends: one built field by field in
    // memory and then read back whole waits for the writes to land.
    [[gnu::always_inline]] Tok token(Pos i) {
        const char next = i + 1 < n_ ? s_[i + 1] : '\0';
        switch (classOf(s_[i])) {
            case kLetter:
                return letter(i, next);
            case kDigit:
                return {i, numberEnd(s_, i, n_), Kind::kNumber};
            case kQuote:
                return {i, quotedEnd(s_, i, n_, '\'', false), Kind::kString};
            case kDoubleQuote:
                return {i, quotedEnd(s_, i, n_, '"', false), Kind::kOther};
            case kBracket:
            case kOpen:
                return {i, i + 1, Kind::kOpen};
            case kCloseBracket:
            case kClose:
                return {i, i + 1, Kind::kClose};
            case kDollar:
                return dollar(i, next);
            case kOp: {
                // Comments were skipped before; a run stops before one.
                Pos k = i + 1;
                while (k < n_ && classOf(s_[k]) == kOp &&
                       !(k + 1 < n_ && ((s_[k] == '-' && s_[k + 1] == '-') ||
                                        (s_[k] == '/' && s_[k + 1] == '*'))))
                    ++k;
                return {i, k, Kind::kOperator};
            }
            case kComma:
                return {i, i + 1, Kind::kComma};
            case kSemicolon:
                return {i, i + 1, Kind::kEnd};
            case kBrace:
                // A template: left to the walk.
                if (next == '{' || next == '%' || next == '#') return bail(i);
                break;
            case kColon:
                if (continuesWord(next) && next != '$')
                    return {i, wordEnd(s_, i + 1, n_), Kind::kOther};
                return {i, i + (next == ':' || next == '=' ? 2 : 1), Kind::kOperator};
            case kDot: {
                if (classOf(next) == kDigit) return {i, numberEnd(s_, i, n_), Kind::kNumber};
                Pos k = i + 1;
                while (k < n_ && s_[k] == '.') ++k;
                return {i, k, Kind::kOperator};
            }
            default:
                break;
        }
        return {i, i + 1, Kind::kOther};
    }

    [[gnu::always_inline]] Tok letter(Pos i, char next) const {
        const char lower = static_cast<char>(s_[i] | 0x20);
        // A string's prefix belongs to it: E'...', B'...', X'...', N'...', U&'...'.
        if (next == '\'' && (lower == 'e' || lower == 'b' || lower == 'x' || lower == 'n'))
            return {i, quotedEnd(s_, i + 1, n_, '\'', lower == 'e'), Kind::kString};
        if (lower == 'u' && next == '&' && i + 2 < n_ && (s_[i + 2] == '\'' || s_[i + 2] == '"'))
            return {i, quotedEnd(s_, i + 2, n_, s_[i + 2], false),
                    s_[i + 2] == '\'' ? Kind::kString : Kind::kOther};
        return {i, wordEnd(s_, i, n_), Kind::kWord};
    }

    Tok dollar(Pos i, char next) {
        if (classOf(next) == kDigit) {
            Pos k = i + 1;
            while (k < n_ && classOf(s_[k]) == kDigit) ++k;
            const Pos end = k < n_ && s_[k] != '$' ? wordEnd(s_, k, n_) : k;
            return parameter(i, end) ? Tok{i, end, Kind::kOther} : bail(i);
        }
        Pos k = i + 1;
        if (classOf(next) == kLetter)
            while (k < n_ && continuesWord(s_[k]) && s_[k] != '$') ++k;
        if (k < n_ && s_[k] == '$')
            return {i, throughEnd(s_, k + 1, n_, std::string_view(s_ + i, k - i + 1)),
                    Kind::kDollar};
        if (k > i + 1) return {i, wordEnd(s_, i + 1, n_), Kind::kOther};
        return {i, i + 1, Kind::kOther};
    }

    // Constants are numbered after the statement's own $N parameters: one
    // that raises the numbers after a constant took its number is left to
    // the walk, which reads them all first.
    bool parameter(Pos begin, Pos end) {
        std::uint64_t n = 0;
        const auto [ptr, ec] = std::from_chars(s_ + begin + 1, s_ + end, n);
        if (ec != std::errc() || ptr != s_ + end || n < first_) return true;
        if (numbered_) return false;
        first_ = next_ = n + 1;
        return true;
    }

    Tok bail(Pos i) {
        bail_ = true;
        return {i, i + 1, Kind::kBail};
    }

    void constant(const Tok &t) {
        out_.constant(next_++, false);
        numbered_ = true;
        last_ = t;
    }

    // The last token of the constant that starts at t: a string continues
    // over the strings that follow it, and U&'...' takes its UESCAPE '.' along.
    Tok constantEnd(Tok t) {
        if (t.kind != Kind::kString) return t;
        for (;;) {
            const Tok k = scan(t.end);
            if (k.kind == Kind::kString) {
                t = k;
                continue;
            }
            if (k.kind == Kind::kWord && sameWord(text(k), "uescape")) {
                const Tok e = scan(k.end);
                if (e.kind == Kind::kString) {
                    t = e;
                    continue;
                }
            }
            return t;
        }
    }

    bool isMinus(const Tok &t) const {
        return t.kind == Kind::kOperator && t.end == t.begin + 1 && s_[t.begin] == '-';
    }

    // Whether a minus before a number is its sign, after the last token.
    bool signAfterLast() const {
        switch (last_.kind) {
            case Kind::kDone:  // none yet
            case Kind::kOperator:
            case Kind::kOpen:
            case Kind::kComma:
            case Kind::kEnd:
                return true;
            case Kind::kWord:
                return beforeOperand(text(last_));
            default:
                return false;
        }
    }

    // An operator such as "=-" before a number: "=" and a sign.
    bool endsInSign(const Tok &t) {
        if (t.kind != Kind::kOperator) return false;
        const std::string_view op = text(t);
        if (op.size() < 2 || op.back() != '-') return false;
        if (op.find_first_not_of("+-*/<>=") != std::string_view::npos) return false;
        return scan(t.end).kind == Kind::kNumber;
    }

    // A parenthesised list of constants at `open`, each [-] constant: its
    // close, or a token of kind kDone. With `write`, written as the walk
    // writes it.
    Tok constantList(const Tok &open, bool write) {
        constexpr Tok kNo{};
        if (open.kind != Kind::kOpen || s_[open.begin] != '(') return kNo;
        if (write) out_.exact("(", false);
        for (Tok k = scan(open.end);;) {
            const bool sign = isMinus(k);
            if (sign) k = scan(k.end);
            if (k.kind == Kind::kNumber) {
                if (write) constant(k);
            } else if (!sign && (k.kind == Kind::kString || k.kind == Kind::kDollar)) {
                if (write) constant(k);
                k = constantEnd(k);
            } else {
                return kNo;
            }
            k = scan(k.end);
            if (k.kind == Kind::kClose) {
                if (write) out_.exact(text(k), false);
                return k;
            }
            if (k.kind != Kind::kComma) return kNo;
            if (write) out_.exact(",", false);
            k = scan(k.end);
        }
    }

    // After "in": a list of constants becomes "($N, ...)". Where to read on.
    Pos list(const Tok &in) {
        const Tok close = constantList(scan(in.end), false);
        if (close.kind == Kind::kDone) return in.end;
        out_.exact("(", false);
        constant(close);
        out_.exact(",", false);
        out_.exact("...", false);
        out_.exact(")", false);
        last_ = close;
        return close.end;
    }

    // After "values": rows of constants only, any number of them, become
    // the first row followed by ", ...". Where to read on.
    Pos rows(const Tok &values) {
        const Tok first = scan(values.end);
        Tok close = constantList(first, false);
        if (close.kind == Kind::kDone) return values.end;
        for (;;) {
            const Tok comma = scan(close.end);
            if (comma.kind != Kind::kComma) break;
            const Tok open = scan(comma.end);
            const Tok more = constantList(open, false);
            if (more.kind == Kind::kDone) {
                // A row with anything else in it: every row is written.
                if (open.kind == Kind::kOpen) return values.end;
                break;
            }
            close = more;
        }
        constantList(first, true);
        out_.exact(",", false);
        out_.exact("...", false);
        last_ = close;
        return close.end;
    }

    const char *s_;
    Pos n_;
    ShapeHash &out_;
    Tok last_;                 // the last token written; kind kDone: none
    std::uint64_t first_ = 1;  // the first constant's number, after the $N so far
    std::uint64_t next_ = 1;   // the next constant's number
    bool numbered_ = false;    // a constant has taken a number
    bool bail_ = false;
};

template <class Out>
void walk(std::string_view text, const Options &options, Out &out) {
    std::pmr::memory_resource *upstream =
        options.memory ? options.memory : std::pmr::new_delete_resource();
    alignas(std::max_align_t) char local[16384];
    std::pmr::monotonic_buffer_resource arena(local, sizeof local, upstream);
    Tokens tokens(&arena);
    detail::modern::tokenize(text, options.dialect, tokens);
    Walk<Out>(text, tokens, options.dialect).run(out);
}

// Token positions are 32 bits: a longer text is taken as it is.
bool tooLong(std::string_view text) {
    return text.size() >= std::numeric_limits<Pos>::max();
}

}  // namespace

std::string normalize(std::string_view text, const Options &options) {
    if (tooLong(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    ShapeText sink(out);
    walk(text, options, sink);
    return out;
}

std::uint64_t fingerprint(std::string_view text, const Options &options) {
    if (tooLong(text)) return XXH3_64bits(text.data(), text.size());
    if (options.dialect == Dialect::kStandard) {
        ShapeHash quick;
        if (QuickHash(text, quick).run()) return quick.digest();
    }
    return detail::fingerprintOfTokens(text, options);
}

namespace detail {

std::uint64_t fingerprintOfTokens(std::string_view text, const Options &options) {
    if (tooLong(text)) return XXH3_64bits(text.data(), text.size());
    ShapeHash sink;
    walk(text, options, sink);
    return sink.digest();
}

}  // namespace detail

std::string fingerprintHex(std::uint64_t fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, fingerprint >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[fingerprint & 15];
    return out;
}

}  // namespace orvalt
