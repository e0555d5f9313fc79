// Tokens: one pass over the text with a table of byte classes; what each
// dialect reads otherwise is one row of its own.
#include "modern/tokens.h"

#include <cstring>

#include "dialect.h"
#include "modern/token_bytes.h"

namespace orvalt::detail::modern {

namespace {

class Scanner {
  public:
    Scanner(std::string_view text, const DialectForms &rules, Tokens &out)
        : s_(text.data()), n_(static_cast<Pos>(text.size())), rules_(rules), out_(out) {}

    void run() {
        Pos i = 0;
        while (i < n_) {
            // The whitespace before the next token; most often one space.
            bool space = false;
            int breaks = 0;
            if (s_[i] == ' ' && i + 1 < n_ && classOf(s_[i + 1]) > kBreak) {
                space = true;
                ++i;
            }
            while (i < n_) {
                const char ch = s_[i];
                if (ch == '\n') {
                    ++breaks;
                } else if (ch == '\r') {
                    ++breaks;
                    if (i + 1 < n_ && s_[i + 1] == '\n') ++i;
                } else if (classOf(ch) != kBlank) {
                    break;
                }
                space = true;
                ++i;
            }
            if (i == n_) break;
            // A client's directive stands on a line of its own, at its start
            // or first in its statement (which the layout moves to a line's
            // start anyway): a word that the layout indents onto a line of
            // its own is none.
            if (breaks > 0) lineClean_ = true;
            const bool atStart = i == 0 || s_[i - 1] == '\n' || s_[i - 1] == '\r';
            const bool lineStart = (lineClean_ && atStart) || statementFirst_;
            // Filled in place: a token built aside and copied in would be
            // read whole right after its fields were written one by one.
            Token &t = out_.emplace_back();
            t.begin = i;
            t.kind = TokenKind::kOther;
            t.space = space;
            t.breaks = static_cast<std::uint8_t>(breaks > 2 ? 2 : breaks);
            i = token(i, lineStart, t);
            if (!delimiter_.empty()) i = cutAtDelimiter(t, i);
            t.end = i;
            if (!isComment(t.kind)) {
                lineClean_ = false;
                statementFirst_ = t.kind == TokenKind::kEnd || t.kind == TokenKind::kDirective;
            }
            // A quote or comment left open runs to the end, but the text
            // has no trailing whitespace, inside it or not.
            if (i == n_)
                while (t.end > t.begin + 1 && isBlankOrBreak(s_[t.end - 1])) --t.end;
            if (t.kind == TokenKind::kString || t.kind == TokenKind::kQuotedName ||
                t.kind == TokenKind::kDollar || t.kind == TokenKind::kBlockComment ||
                t.kind == TokenKind::kTemplate)
                t.multiline = std::memchr(s_ + t.begin, '\n', t.end - t.begin) ||
                              std::memchr(s_ + t.begin, '\r', t.end - t.begin);
        }
    }

  private:
    // Scans the token at i into t (kind, word); returns its end.
    Pos token(Pos i, bool lineStart, Token &t) {
        // The client reads its "delimiter" command before its mark, even
        // a mark that the command's word starts with.
        if (!delimiter_.empty() && startsWith(i, delimiter_) &&
            !(lineStart && rules_.delimiterCommand && startsWithDelimiterCommand(i))) {
            t.kind = TokenKind::kEnd;
            return i + static_cast<Pos>(delimiter_.size());
        }
        const char ch = s_[i];
        const char next = i + 1 < n_ ? s_[i + 1] : '\0';
        switch (classOf(ch)) {
            case kLetter:
                return letter(i, lineStart, t);
            case kDigit:
                t.kind = TokenKind::kNumber;
                return number(i);
            case kQuote:
                t.kind = TokenKind::kString;
                return quoted(i, '\'', rules_.backslashEscapes);
            case kDoubleQuote:
                t.kind = rules_.doubleQuotedStrings ? TokenKind::kString : TokenKind::kQuotedName;
                return quoted(i, '"', rules_.backslashEscapes);
            case kBacktick:
                if (!rules_.backtickNames) break;
                t.kind = TokenKind::kQuotedName;
                return quoted(i, '`', false);
            case kBracket:
                if (rules_.bracketNames) {
                    t.kind = TokenKind::kQuotedName;
                    return quoted(i, ']', false, rules_.bracketDoubling);
                }
                // array[...] and subscripts group as parentheses do.
                t.kind = TokenKind::kOpen;
                return i + 1;
            case kDollar:
                return dollar(i, t);
            case kOp:
                return operatorRun(i, t);
            case kOpen:
                t.kind = TokenKind::kOpen;
                return i + 1;
            case kClose:
                t.kind = TokenKind::kClose;
                return i + 1;
            case kCloseBracket:
                t.kind = rules_.bracketNames ? TokenKind::kOther : TokenKind::kClose;
                return i + 1;
            case kComma:
                t.kind = TokenKind::kComma;
                return i + 1;
            case kSemicolon:
                t.kind = delimiter_.empty() ? TokenKind::kEnd : TokenKind::kOther;
                return i + 1;
            case kBrace:
                if (next == '{' || next == '%' || next == '#') {
                    t.kind = TokenKind::kTemplate;
                    const char close[] = {next == '{' ? '}' : next, '}'};
                    return through(i + 2, std::string_view(close, 2));
                }
                break;
            case kColon:
                if (continuesWord(next) && next != '$') {
                    t.kind = TokenKind::kParameter;
                    return wordEnd(i + 1);
                }
                // "::" and ":=" are one token; ":" is no operator byte, so
                // that "*:name" keeps its variable whole.
                t.kind = TokenKind::kOperator;
                return i + (next == ':' || next == '=' ? 2 : 1);
            case kDot:
                if (classOf(next) == kDigit) {
                    t.kind = TokenKind::kNumber;
                    return number(i);
                }
                // "." and a run of dots such as "..." are one token each.
                t.kind = TokenKind::kOperator;
                {
                    Pos k = i + 1;
                    while (k < n_ && s_[k] == '.') ++k;
                    return k;
                }
            default:
                break;
        }
        // One byte: 8-bit bytes after it are letters, whatever the encoding.
        t.kind = TokenKind::kOther;
        return i + 1;
    }

    bool startsWith(Pos i, std::string_view what) const {
        return n_ - i >= what.size() && std::memcmp(s_ + i, what.data(), what.size()) == 0;
    }

    Pos wordEnd(Pos i) const { return modern::wordEnd(s_, i, n_); }

    Pos letter(Pos i, bool lineStart, Token &t) {
        const char ch = s_[i];
        const char next = i + 1 < n_ ? s_[i + 1] : '\0';
        const char lower = static_cast<char>(ch | 0x20);
        // A string's prefix belongs to it: E'...', B'...', X'...', N'...', U&'...'.
        if (next == '\'') {
            if (lower == 'e' && rules_.escapeStrings) {
                t.kind = TokenKind::kString;
                return quoted(i + 1, '\'', true);
            }
            if (lower == 'b' || lower == 'x' || lower == 'n') {
                t.kind = TokenKind::kString;
                return quoted(i + 1, '\'', rules_.backslashEscapes);
            }
        }
        if (lower == 'u' && next == '&' && i + 2 < n_ && (s_[i + 2] == '\'' || s_[i + 2] == '"')) {
            t.kind = s_[i + 2] == '\'' ? TokenKind::kString : TokenKind::kQuotedName;
            return quoted(i + 2, s_[i + 2], false);
        }
        t.kind = TokenKind::kWord;
        const Pos end = wordEnd(i);
        t.word = wordOf(s_ + i, end - i, n_ - i);
        const bool go = t.word == Word::kGo && rules_.goBatches;
        const bool delimiter = t.word == Word::kDelimiter && rules_.delimiterCommand;
        if (!go && !delimiter) return end;
        const Pos stop = !lineStart ? end : go ? goLine(end, t) : delimiterLine(end, t);
        t.directiveLike = t.kind == TokenKind::kWord;
        return stop;
    }

    // "go" alone on its line, or with a count, ends a batch.
    Pos goLine(Pos end, Token &t) {
        Pos k = end;
        while (k < n_ && classOf(s_[k]) == kBlank) ++k;
        while (k < n_ && classOf(s_[k]) == kDigit) ++k;
        Pos stop = k;
        while (k < n_ && classOf(s_[k]) == kBlank) ++k;
        if (k < n_ && classOf(s_[k]) != kBreak) return end;
        while (stop > end && classOf(s_[stop - 1]) == kBlank) --stop;
        t.kind = TokenKind::kDirective;
        return stop;
    }

    // The client ends a statement at its mark wherever the mark stands
    // outside quotes and comments, even inside what reads here as one word
    // or operator.
    Pos cutAtDelimiter(Token &t, Pos end) const {
        switch (t.kind) {
            case TokenKind::kWord:
            case TokenKind::kNumber:
            case TokenKind::kParameter:
            case TokenKind::kOperator:
            case TokenKind::kOther:
                break;
            default:
                return end;
        }
        const Pos from = t.begin + 1;
        const Pos stop = std::min<Pos>(n_, end + static_cast<Pos>(delimiter_.size()) - 1);
        if (stop <= from) return end;
        const std::size_t at = std::string_view(s_ + from, stop - from).find(delimiter_);
        if (at == std::string_view::npos) return end;
        const Pos cut = from + static_cast<Pos>(at);
        if (t.kind == TokenKind::kWord) {
            t.word = wordOf(s_ + t.begin, cut - t.begin, n_ - t.begin);
            t.directiveLike =
                t.directiveLike && (t.word == Word::kGo || t.word == Word::kDelimiter);
        }
        return cut;
    }

    bool startsWithDelimiterCommand(Pos i) const {
        constexpr std::string_view kWord = "delimiter";
        if (n_ - i < kWord.size()) return false;
        if (n_ - i > kWord.size() && classOf(s_[i + kWord.size()]) != kBlank &&
            classOf(s_[i + kWord.size()]) != kBreak)
            return false;
        for (std::size_t k = 0; k < kWord.size(); ++k)
            if ((s_[i + k] | 0x20) != kWord[k]) return false;
        return true;
    }

    // "delimiter X" sets the statement end to X up to the end of its line.
    Pos delimiterLine(Pos end, Token &t) {
        Pos k = end;
        while (k < n_ && classOf(s_[k]) == kBlank) ++k;
        // Alone on its line it is still the client's command (one that
        // fails for want of its mark), not a word of the statement.
        if (k == n_ || classOf(s_[k]) == kBreak) {
            t.kind = TokenKind::kDirective;
            return end;
        }
        if (k == end) return end;
        const Pos from = k;
        while (k < n_ && classOf(s_[k]) != kBlank && classOf(s_[k]) != kBreak) ++k;
        const std::string_view delimiter(s_ + from, k - from);
        // One that would open a quote or a comment is not clear: the client
        // may strip its quotes, and whether a statement end or a comment
        // wins is its own choice. The text from here on is kept as it is,
        // since no statement end after it can be trusted.
        if (delimiter.find_first_of("'\"`#") != std::string_view::npos ||
            delimiter.find("/*") != std::string_view::npos ||
            delimiter.find("--") != std::string_view::npos) {
            t.kind = TokenKind::kDirective;
            return n_;
        }
        delimiter_ = delimiter == ";" ? std::string_view() : delimiter;
        while (k < n_ && classOf(s_[k]) != kBreak) ++k;
        while (k > from && classOf(s_[k - 1]) == kBlank) --k;
        t.kind = TokenKind::kDirective;
        return k;
    }

    Pos number(Pos i) const { return numberEnd(s_, i, n_); }

    Pos quoted(Pos i, char quote, bool escapes, bool doubling = true) const {
        return quotedEnd(s_, i, n_, quote, escapes, doubling);
    }

    Pos through(Pos i, std::string_view close) const { return throughEnd(s_, i, n_, close); }

    Pos dollar(Pos i, Token &t) {
        const char next = i + 1 < n_ ? s_[i + 1] : '\0';
        if (classOf(next) == kDigit) {
            t.kind = TokenKind::kParameter;
            Pos k = i + 1;
            while (k < n_ && classOf(s_[k]) == kDigit) ++k;
            // Where "$" opens dollar quotes, one right after the digits
            // opens one ($1$$ x$$), as PostgreSQL reads it; elsewhere a "$"
            // continues the name.
            return k < n_ && (s_[k] != '$' || !rules_.dollarQuotes) ? wordEnd(k) : k;
        }
        if (!rules_.dollarQuotes && continuesWord(next)) {
            t.kind = TokenKind::kParameter;
            return wordEnd(i + 1);
        }
        if (rules_.dollarQuotes) {
            Pos k = i + 1;
            if (classOf(next) == kLetter)
                while (k < n_ && continuesWord(s_[k]) && s_[k] != '$') ++k;
            if (k < n_ && s_[k] == '$') {
                t.kind = TokenKind::kDollar;
                return through(k + 1, std::string_view(s_ + i, k - i + 1));
            }
            if (k > i + 1) {
                t.kind = TokenKind::kParameter;
                return wordEnd(i + 1);
            }
        }
        t.kind = TokenKind::kOther;
        return i + 1;
    }

    bool opensComment(Pos k) const {
        const char ch = s_[k];
        const char next = k + 1 < n_ ? s_[k + 1] : '\0';
        if (ch == '-' && next == '-')
            return !rules_.dashNeedsBlank || k + 2 >= n_ ||
                   static_cast<unsigned char>(s_[k + 2]) <= ' ';
        if (ch == '/' && next == '*') return true;
        return ch == '#' && rules_.hashComments;
    }

    Pos operatorRun(Pos i, Token &t) {
        const char ch = s_[i];
        if (opensComment(i)) return comment(i, t);
        if (ch == '@' && rules_.atNames && i + 1 < n_ &&
            (continuesWord(s_[i + 1]) || s_[i + 1] == '@')) {
            t.kind = TokenKind::kParameter;
            return wordEnd(s_[i + 1] == '@' ? i + 2 : i + 1);
        }
        if (ch == '#' && rules_.hashNames) {
            t.kind = TokenKind::kWord;
            Pos k = i + 1;
            if (k < n_ && s_[k] == '#') ++k;
            return wordEnd(k);
        }
        t.kind = TokenKind::kOperator;
        Pos k = i + 1;
        while (k < n_) {
            const Class c = classOf(s_[k]);
            if (c != kOp) break;
            if (opensComment(k)) break;
            ++k;
        }
        return k;
    }

    Pos comment(Pos i, Token &t) {
        if (s_[i] == '/') {
            t.kind = TokenKind::kBlockComment;
            return blockCommentEnd(s_, i, n_, rules_.nestingComments);
        }
        t.kind = TokenKind::kLineComment;
        Pos k = i + 1;
        for (; k < n_; ++k) {
            if (s_[k] == '\n') break;
            if (s_[k] == '\r' && (k + 1 < n_ && s_[k + 1] == '\n')) break;
            if (s_[k] == '\r' && rules_.crEndsComments) {
                t.loneCr = true;
                break;
            }
        }
        return k;
    }

    const char *s_;
    Pos n_;
    const DialectForms &rules_;
    Tokens &out_;
    std::string_view delimiter_;  // the mysql client's statement end, when not ";"
    bool lineClean_ = true;       // the line so far holds blanks and comments only
    bool statementFirst_ = true;  // no token of the statement has been seen yet
};

}  // namespace

void tokenize(std::string_view text, Dialect dialect, Tokens &out) {
    out.reserve(out.size() + text.size() / 4 + 8);
    Scanner(text, formsOf(dialect), out).run();
}

}  // namespace orvalt::detail::modern
