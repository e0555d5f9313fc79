// Normalising and fingerprinting over the modern layout's tokens: one walk
// over a statement's tokens writes its shape, either as text (normalize) or
// as the fixed spelling that is hashed (fingerprint).
#include "orvalt/digest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory_resource>

#include "modern/tokens.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

namespace orvalt {

namespace {

using detail::modern::Pos;
using detail::modern::Token;
using detail::modern::TokenKind;
using detail::modern::Tokens;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

bool continuesWord(char ch) {
    const auto b = static_cast<unsigned char>(ch);
    return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
           (b >= '0' && b <= '9') || b == '_' || b == '$';
}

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
                for (std::string_view w : kBeforeOperand)
                    if (sameWord(text(last_), w)) return true;
                return false;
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
    // $1, $1 after the @ or # that starts a name in mysql and tsql).
    void gap(bool space, char first) {
        if (out_.empty()) return;
        if (lineAfter_) {
            out_ += '\n';
            lineAfter_ = false;
        } else if (space || (continuesWord(out_.back()) && continuesWord(first)) ||
                   (first == '$' && (out_.back() == '@' || out_.back() == '#'))) {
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
    ShapeHash sink;
    walk(text, options, sink);
    return sink.digest();
}

std::string fingerprintHex(std::uint64_t fingerprint) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, fingerprint >>= 4)
        out[static_cast<std::size_t>(i)] = kDigits[fingerprint & 15];
    return out;
}

}  // namespace orvalt
