#include "layout_properties.h"

#include <algorithm>
#include <cstdio>

namespace orvalt::test::layout {
namespace {

// Space, tab, form feed, vertical tab and the line breaks: what every
// dialect's scanner skips between tokens.
bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\f' || ch == '\v' || ch == '\r' || ch == '\n';
}
bool isBlank(char ch) {
    return isSpace(ch) && ch != '\r' && ch != '\n';
}
bool isBreak(char ch) {
    return ch == '\r' || ch == '\n';
}
bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}
bool isWordByte(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u >= 0x80 || ch == '_' || isDigit(ch) || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z');
}
bool isWordStart(char ch) {
    return isWordByte(ch) && !isDigit(ch);
}
bool holdsBreak(std::string_view s) {
    return std::any_of(s.begin(), s.end(), isBreak);
}
std::string_view withoutTrailingSpace(std::string_view s) {
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// What a dialect's own scanner reads: PostgreSQL's forms for standard, the
// mysql client's and MySQL's, sqlcmd's and SQL Server's, SQLite's.
struct Forms {
    bool backslashEscapes;     // in '...' and "..."
    bool doubleQuotedStrings;  // "..." is a string, not a name
    bool hashComments;         // # up to the line end
    bool dashNeedsBlank;       // "-- " is a comment, "--x" is not
    bool crEndsComment;        // a lone CR ends a line comment (LF and CR LF always do)
    bool nestedComments;
    bool dollarQuotes;
    bool escapeStrings;  // E'...'
    bool backtickNames;
    bool bracketNames;      // [name]; otherwise [ and ] group as parentheses
    bool bracketDoubling;   // "]]" stands for "]" in [name]
    bool atParameters;      // @name, @@name
    bool hashNames;         // #temp, ##temp
    bool delimiterCommand;  // the mysql client's "delimiter X"
};

const Forms &formsOf(Dialect d) {
    // clang-format off
    static constexpr Forms kStandard{false, false, false, false, true,  true,  true,  true,  false, false, false, false, false, false};
    static constexpr Forms kMySql{   true,  true,  true,  true,  false, false, false, false, true,  false, false, true,  false, true};
    static constexpr Forms kTSql{    false, false, false, false, true,  true,  false, false, false, true,  true,  true,  true,  false};
    static constexpr Forms kSqlite{  false, false, false, false, false, false, false, false, true,  true,  false, true,  false, false};
    // clang-format on
    switch (d) {
        case Dialect::kMySql:
            return kMySql;
        case Dialect::kTSql:
            return kTSql;
        case Dialect::kSqlite:
            return kSqlite;
        default:
            return kStandard;
    }
}

class Tokenizer {
  public:
    Tokenizer(std::string_view text, Dialect dialect) : s_(text), f_(formsOf(dialect)) {}

    std::vector<Token> run() {
        // The client's command stands at the start of a line (not indented:
        // the layout indents lines inside statements) or first in a
        // statement.
        bool statementFirst = true, lineClean = false;
        while (i_ < s_.size()) {
            const char ch = s_[i_];
            if (isSpace(ch)) {
                lineClean = lineClean || isBreak(ch);
                ++i_;
                continue;
            }
            const bool atStart = i_ == 0 || isBreak(s_[i_ - 1]);
            if (f_.delimiterCommand && ((lineClean && atStart) || statementFirst) &&
                delimiterCommand()) {
                statementFirst = true;
                lineClean = false;
                continue;
            }
            next();
            // The client reads its command after a statement's end too; a
            // comment before it on its line is moved to a line of its own.
            if (tokens_.back().kind == TokenKind::kLineComment ||
                tokens_.back().kind == TokenKind::kBlockComment)
                continue;
            lineClean = false;
            statementFirst =
                tokens_.back().kind == TokenKind::kPunctuation &&
                s_.substr(tokens_.back().begin, tokens_.back().end - tokens_.back().begin) ==
                    (delimiter_.empty() ? ";" : delimiter_);
        }
        return std::move(tokens_);
    }

  private:
    char at(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
    void emit(std::size_t end, TokenKind kind) {
        end = std::min(end, s_.size());
        // The client ends a statement at its mark wherever the mark stands
        // outside quotes and comments, even inside a word or an operator.
        const bool cuttable = kind == TokenKind::kWord || kind == TokenKind::kNumber ||
                              kind == TokenKind::kParameter || kind == TokenKind::kOperator ||
                              kind == TokenKind::kOther;
        if (!delimiter_.empty() && cuttable && !inCommand_) {
            const std::size_t stop = std::min(s_.size(), end + delimiter_.size() - 1);
            const std::size_t at = s_.substr(0, stop).find(delimiter_, i_ + 1);
            if (at < end) end = at;
        }
        tokens_.push_back({i_, end, kind});
        i_ = end;
    }

    // "delimiter X": X ends statements from here on.
    bool delimiterCommand() {
        inCommand_ = true;
        const bool command = readDelimiterCommand();
        inCommand_ = false;
        return command;
    }
    bool readDelimiterCommand() {
        constexpr std::string_view kWord = "delimiter";
        if (s_.size() - i_ < kWord.size()) return false;
        for (std::size_t k = 0; k < kWord.size(); ++k)
            if ((s_[i_ + k] | 0x20) != kWord[k]) return false;
        std::size_t k = i_ + kWord.size();
        if (k < s_.size() && !isSpace(s_[k])) return false;
        while (k < s_.size() && isBlank(s_[k])) ++k;
        // Alone on its line: the command without its mark.
        if (k == s_.size() || isBreak(s_[k])) {
            emit(i_ + kWord.size(), TokenKind::kWord);
            return true;
        }
        const std::size_t from = k;
        while (k < s_.size() && !isSpace(s_[k])) ++k;
        // After a mark that would open a quote or a comment no statement end
        // is sure: the rest of the text is kept as it is.
        const std::string_view word = s_.substr(from, k - from);
        if (word.find_first_of("'\"`#") != std::string_view::npos ||
            word.find("/*") != std::string_view::npos ||
            word.find("--") != std::string_view::npos) {
            emit(s_.size(), TokenKind::kKeptRest);
            return true;
        }
        emit(i_ + kWord.size(), TokenKind::kWord);
        i_ = from;
        const std::string_view mark = s_.substr(from, k - from);
        emit(k, TokenKind::kOperator);
        delimiter_ = mark == ";" ? std::string_view() : mark;
        // The client takes the rest of the line as part of the command: no
        // quote or comment opens there.
        while (i_ < s_.size() && !isBreak(s_[i_])) {
            if (isBlank(s_[i_])) {
                ++i_;
                continue;
            }
            k = i_;
            while (k < s_.size() && !isSpace(s_[k])) ++k;
            emit(k, TokenKind::kOther);
        }
        return true;
    }

    void next() {
        const char ch = s_[i_], c1 = at(i_ + 1);
        if (!delimiter_.empty() && s_.substr(i_).starts_with(delimiter_))
            return emit(i_ + delimiter_.size(), TokenKind::kPunctuation);
        if (ch == '{' && (c1 == '{' || c1 == '%' || c1 == '#')) {
            const char closer[] = {c1 == '{' ? '}' : c1, '}', '\0'};
            const std::size_t close = s_.find(closer, i_ + 2);
            return emit(close == std::string_view::npos ? s_.size() : close + 2,
                        TokenKind::kTemplate);
        }
        if (opensLineComment(i_)) return lineComment();
        if (ch == '/' && c1 == '*') return blockComment();
        if (ch == '\'') return quoted(i_, '\'', f_.backslashEscapes, TokenKind::kString);
        if (ch == '"')
            return quoted(i_, '"', f_.backslashEscapes,
                          f_.doubleQuotedStrings ? TokenKind::kString : TokenKind::kName);
        if (ch == '`' && f_.backtickNames) return quoted(i_, '`', false, TokenKind::kName);
        if (ch == '[' && f_.bracketNames)
            return quoted(i_, ']', false, TokenKind::kName, f_.bracketDoubling);
        if (c1 == '\'') {
            if ((ch | 0x20) == 'e' && f_.escapeStrings)
                return quoted(i_ + 1, '\'', true, TokenKind::kString);
            if (std::string_view("bBxXnN").find(ch) != std::string_view::npos)
                return quoted(i_ + 1, '\'', f_.backslashEscapes, TokenKind::kString);
        }
        if ((ch | 0x20) == 'u' && c1 == '&' && (at(i_ + 2) == '\'' || at(i_ + 2) == '"'))
            return quoted(i_ + 2, at(i_ + 2), false,
                          at(i_ + 2) == '\'' ? TokenKind::kString : TokenKind::kName);
        if (ch == '$') return dollar();
        if (isWordStart(ch)) return emit(wordEnd(i_ + 1), TokenKind::kWord);
        if (isDigit(ch) || (ch == '.' && isDigit(c1))) return number();
        if (ch == ':') {
            if (c1 == ':' || c1 == '=') return emit(i_ + 2, TokenKind::kOperator);
            if (isWordByte(c1)) return emit(wordEnd(i_ + 1), TokenKind::kParameter);
            return emit(i_ + 1, TokenKind::kOther);
        }
        if (ch == '@' && f_.atParameters && (isWordByte(c1) || c1 == '@'))
            return emit(wordEnd(i_ + 2), TokenKind::kParameter);
        if (ch == '#' && f_.hashNames)
            return emit(wordEnd(c1 == '#' ? i_ + 2 : i_ + 1), TokenKind::kWord);
        if (isOperatorByte(ch)) {
            std::size_t k = i_ + 1;
            while (k < s_.size() && isOperatorByte(s_[k]) && !opensComment(k)) ++k;
            return emit(k, TokenKind::kOperator);
        }
        if (ch == '(' || ch == ')' || ch == ',' || ch == ';' ||
            (!f_.bracketNames && (ch == '[' || ch == ']')))
            return emit(i_ + 1, TokenKind::kPunctuation);
        emit(i_ + 1, TokenKind::kOther);
    }

    bool isOperatorByte(char ch) const {
        return ch && std::string_view("+-*/<>=~!@#%^&|?").find(ch) != std::string_view::npos;
    }
    bool opensLineComment(std::size_t k) const {
        if (s_[k] == '#') return f_.hashComments;
        if (s_[k] != '-' || at(k + 1) != '-') return false;
        // A blank or any other control byte after it.
        return !f_.dashNeedsBlank || k + 2 >= s_.size() ||
               static_cast<unsigned char>(s_[k + 2]) <= ' ';
    }
    bool opensComment(std::size_t k) const {
        return opensLineComment(k) || (s_[k] == '/' && at(k + 1) == '*');
    }
    std::size_t wordEnd(std::size_t k) const {
        while (k < s_.size() && (isWordByte(s_[k]) || s_[k] == '$')) ++k;
        return k;
    }

    void lineComment() {
        std::size_t k = i_;
        while (k < s_.size() && s_[k] != '\n' &&
               !(s_[k] == '\r' && (at(k + 1) == '\n' || f_.crEndsComment)))
            ++k;
        emit(k, TokenKind::kLineComment);
    }

    // The quote at `open` (after any prefix, which belongs to the token)
    // runs to `close`; a doubled closer stands for itself (with `doubling`),
    // and with `escapes` a backslash takes the next byte.
    void quoted(std::size_t open, char close, bool escapes, TokenKind kind, bool doubling = true) {
        std::size_t k = open + 1;
        while (k < s_.size()) {
            if (escapes && s_[k] == '\\') {
                k += 2;
            } else if (s_[k] == close) {
                if (!doubling || at(k + 1) != close) return emit(k + 1, kind);
                k += 2;
            } else {
                ++k;
            }
        }
        emit(s_.size(), kind);
    }

    void blockComment() {
        int depth = 0;
        std::size_t k = i_;
        while (k < s_.size()) {
            if (s_[k] == '/' && at(k + 1) == '*' && (f_.nestedComments || depth == 0)) {
                ++depth;
                k += 2;
            } else if (s_[k] == '*' && at(k + 1) == '/') {
                k += 2;
                if (--depth == 0) break;
            } else {
                ++k;
            }
        }
        emit(k, TokenKind::kBlockComment);
    }

    // $1, $name; with dollar quotes $tag$ ... $tag$ (an unclosed one runs to
    // the end).
    void dollar() {
        const char c1 = at(i_ + 1);
        std::size_t k = i_ + 1;
        if (f_.dollarQuotes && !isDigit(c1)) {
            if (isWordStart(c1))
                while (k < s_.size() && isWordByte(s_[k])) ++k;
            if (at(k) == '$') {
                const std::string_view tag = s_.substr(i_, k + 1 - i_);
                const std::size_t close = s_.find(tag, k + 1);
                return emit(close == std::string_view::npos ? s_.size() : close + tag.size(),
                            TokenKind::kDollarQuote);
            }
        }
        if (isDigit(c1)) {
            // $1: where "$" opens dollar quotes, one right after the digits
            // opens one ($1$$ x$$), as in PostgreSQL; letters glue on.
            std::size_t k = i_ + 1;
            while (isDigit(at(k))) ++k;
            if (!(f_.dollarQuotes && at(k) == '$')) k = wordEnd(k);
            return emit(k, TokenKind::kParameter);
        }
        if (isWordByte(c1)) return emit(wordEnd(i_ + 1), TokenKind::kParameter);
        emit(i_ + 1, TokenKind::kOther);
    }

    // Digits, a fraction, an exponent, and the letters glued to them
    // (0x1F, 1_000).
    void number() {
        std::size_t k = i_;
        while (isDigit(at(k))) ++k;
        if (at(k) == '.') ++k;
        while (isDigit(at(k))) ++k;
        if ((at(k) | 0x20) == 'e') {
            std::size_t e = k + 1;
            if (at(e) == '+' || at(e) == '-') ++e;
            if (isDigit(at(e))) k = e;
        }
        // Letters right after the number make it one token with them, and
        // then a "$" continues it too (PostgreSQL's junk after a number);
        // a "$" right after the digits may open a dollar quote.
        const std::size_t digits = k;
        while (k < s_.size() && isWordByte(s_[k])) ++k;
        if (k > digits)
            while (k < s_.size() && (isWordByte(s_[k]) || s_[k] == '$')) ++k;
        emit(k, TokenKind::kNumber);
    }

    std::string_view s_;
    const Forms &f_;
    std::size_t i_ = 0;
    std::string_view delimiter_;  // empty: ";" ends statements
    bool inCommand_ = false;      // reading the client's "delimiter" line
    std::vector<Token> tokens_;
};

class StringSink final : public TextSink {
  public:
    char *room(std::size_t length) override {
        text.assign(length + 1, '\0');
        return text.data();
    }
    void commit(std::size_t length) override { text.resize(length); }
    std::string text;
};

std::string around(std::string_view s, std::size_t at) {
    const std::size_t from = at < 24 ? 0 : at - 24;
    return literal(s.substr(from, at - from)) + " <here> " + literal(s.substr(at, 24));
}

Options modern(const Options &options) {
    Options o = options;
    o.layout = Layout::kModern;
    o.keepPositions = false;
    return o;
}

// Checks one formatted text against its input; `out` is what formatting
// gave, `where` (filled here) the output offset of each input byte that
// must come out as it is.
class Checker {
  public:
    Checker(std::string_view text, const Options &options, const Result &result)
        : in_(text), o_(options), r_(result), out_(result.text) {}

    // What the text means: its bytes, its tokens and the gaps between them.
    std::optional<Failure> meaning() {
        if (auto f = ink()) return f;
        tokens_ = tokenize(in_, o_.dialect);
        if (auto f = tokens()) return f;
        return gaps();
    }
    // How it is written: line ends, and the position map. After meaning().
    std::optional<Failure> form() const {
        if (auto f = lines()) return f;
        if (auto f = comments()) return f;
        return positions();
    }

  private:
    static Failure fail(std::string property, std::string detail) {
        return {std::move(property), std::move(detail)};
    }

    std::optional<Failure> ink() {
        where_.assign(in_.size() + 1, kNone);
        std::size_t j = 0;
        for (std::size_t i = 0; i < in_.size(); ++i) {
            if (isSpace(in_[i])) continue;
            while (j < out_.size() && isSpace(out_[j])) ++j;
            if (j == out_.size() || out_[j] != in_[i])
                return fail("only whitespace changes",
                            "input " + around(in_, i) + "\noutput " + around(out_, j));
            where_[i] = j++;
        }
        while (j < out_.size() && isSpace(out_[j])) ++j;
        if (j != out_.size())
            return fail("only whitespace changes", "output adds " + around(out_, j));
        return std::nullopt;
    }

    bool last(const Token &t) const {
        return std::all_of(in_.begin() + static_cast<std::ptrdiff_t>(t.end), in_.end(), isSpace);
    }
    // The bytes of `t` the output must hold: at the end of the text a
    // region's trailing whitespace goes, as all trailing whitespace does.
    std::string_view kept(const Token &t) const {
        const std::string_view bytes = in_.substr(t.begin, t.end - t.begin);
        return last(t) ? withoutTrailingSpace(bytes) : bytes;
    }
    std::size_t outEnd(const Token &t) const { return where_[t.begin] + kept(t).size(); }

    std::optional<Failure> tokens() {
        protected_.assign(out_.size(), false);
        afterLineComment_.assign(out_.size() + 1, false);
        for (const Token &t : tokens_) {
            const std::string_view want = kept(t);
            if (t.kind == TokenKind::kLineComment)
                afterLineComment_[where_[t.begin] + want.size()] = true;
            if (t.isProtected()) {
                if (out_.substr(where_[t.begin], want.size()) != want)
                    return fail(
                        "protected region kept byte for byte",
                        "region " + literal(want) + "\noutput " + around(out_, where_[t.begin]));
                for (std::size_t k = 0; k < want.size(); ++k) {
                    protected_[where_[t.begin] + k] = true;
                    where_[t.begin + k] = where_[t.begin] + k;
                }
            } else if (where_[t.end - 1] - where_[t.begin] != t.end - 1 - t.begin) {
                return fail("no whitespace inside a token",
                            "token " + literal(want) + "\noutput " + around(out_, where_[t.begin]));
            }
        }
        return std::nullopt;
    }

    // The whitespace between two tokens, before and after formatting.
    struct Gap {
        const Token &a, &b;
        std::string_view before, after;
        std::size_t at;  // where `after` starts in the output
    };

    // The first failure `check` finds in a gap; `check` gives the name of
    // the property a gap breaks, or nullptr.
    template <class Check>
    std::optional<Failure> firstGap(Check check) const {
        for (std::size_t k = 0; k + 1 < tokens_.size(); ++k) {
            const Token &a = tokens_[k], &b = tokens_[k + 1];
            const std::size_t from = outEnd(a);
            const Gap g{a, b, in_.substr(a.end, b.begin - a.end),
                        out_.substr(from, where_[b.begin] - from), from};
            if (const char *property = check(g))
                return fail(property, literal(in_.substr(a.begin, b.end - a.begin)) + " became " +
                                          around(out_, from));
        }
        return std::nullopt;
    }

    std::optional<Failure> gaps() const {
        return firstGap([](const Gap &g) -> const char * {
            if (!g.before.empty() && g.after.empty() && g.a.kind != TokenKind::kPunctuation &&
                g.b.kind != TokenKind::kPunctuation)
                return "whitespace between two tokens stays";
            if (g.a.isStringConstant() && g.b.isStringConstant() &&
                holdsBreak(g.before) != holdsBreak(g.after))
                return "a string continuation keeps its line break, and only it";
            if (g.a.kind == TokenKind::kLineComment && (g.after.empty() || !isBreak(g.after[0])))
                return "a line comment ends its line";
            return nullptr;
        });
    }

    // The facts taken from the input's whitespace that the output shows
    // again: where comments stood, and the blank lines.
    std::optional<Failure> comments() const {
        return firstGap([](const Gap &g) -> const char * {
            const bool comment =
                g.b.kind == TokenKind::kLineComment || g.b.kind == TokenKind::kBlockComment;
            if (comment && !holdsBreak(g.before) && holdsBreak(g.after))
                return "a comment after a token stays on its line";
            if (comment && holdsBreak(g.before) && !holdsBreak(g.after))
                return "a comment that began a line stands on its own line";
            if (lineBreaks(g.after) > 1 && lineBreaks(g.before) < 2)
                return "no blank line the input did not have";
            return nullptr;
        });
    }

    static int lineBreaks(std::string_view s) {
        int n = 0;
        for (std::size_t k = 0; k < s.size(); ++k)
            if (isBreak(s[k]) && !(s[k] == '\n' && k > 0 && s[k - 1] == '\r')) ++n;
        return n;
    }

    std::optional<Failure> lines() const {
        if (!out_.empty() && (isSpace(out_.front()) || isSpace(out_.back())))
            return fail("no leading or trailing whitespace", literal(out_));
        for (std::size_t k = 1; k < out_.size(); ++k)
            if (isBreak(out_[k]) && isBlank(out_[k - 1]) && !protected_[k - 1])
                return fail("no line ends with whitespace", around(out_, k));
        // Statements passed through as they were keep their own line ends.
        if (r_.unchanged != 0) return std::nullopt;
        const bool crlf = o_.lineEnd == LineEnd::kCrLf;
        for (std::size_t k = 0; k < out_.size(); ++k) {
            if (protected_[k] || !isBreak(out_[k])) continue;
            const bool pair = out_[k] == '\r' && k + 1 < out_.size() && out_[k + 1] == '\n';
            // The line end of a -- comment is as every database reads it: a
            // lone CR stays one, and a comment whose last byte is a CR (where
            // only LF ends it) is followed by CR LF.
            if (afterLineComment_[k] && out_[k] == '\r') {
                k += pair;
                continue;
            }
            if (crlf != pair || (out_[k] == '\r' && !crlf))
                return fail(crlf ? "line ends are CR LF" : "line ends are LF", around(out_, k));
            k += pair;
        }
        return std::nullopt;
    }

    // A sample of the input's positions (every byte would cost a square:
    // locate counts the lines before its answer).
    std::optional<Failure> positions() const {
        if (!r_.hasPositions()) return fail("positions kept", "Result::hasPositions() is false");
        const std::size_t step = std::max<std::size_t>(1, in_.size() / 40);
        const bool utf8 = validUtf8(in_);
        std::int64_t character = 0;
        for (std::size_t p = 0; p < in_.size(); ++p) {
            const bool starts = (static_cast<unsigned char>(in_[p]) & 0xC0) != 0x80;
            character += starts;
            if (p % step != 0 && p + 1 != in_.size()) continue;
            const std::optional<Location> at = r_.locate(static_cast<std::int64_t>(p), Unit::kByte);
            if (!at)
                return fail("every position is located",
                            "byte " + std::to_string(p) + " of " + literal(in_));
            std::size_t low = 0, high = out_.size();
            if (where_[p] != kNone) {
                low = high = where_[p];
            } else {
                for (std::size_t k = p; k-- > 0;)
                    if (where_[k] != kNone) {
                        low = where_[k] + 1;
                        break;
                    }
                for (std::size_t k = p + 1; k < in_.size(); ++k)
                    if (where_[k] != kNone) {
                        high = where_[k];
                        break;
                    }
            }
            const auto offset = static_cast<std::size_t>(at->offset);
            if (offset < low || offset > high)
                return fail("a position names the same character",
                            "byte " + std::to_string(p) + " " + around(in_, p) + " located at " +
                                around(out_, offset));
            const std::string_view head = out_.substr(0, offset);
            const std::size_t lineStart = head.rfind('\n') + 1;  // npos + 1 == 0
            if (at->line != 1 + std::count(head.begin(), head.end(), '\n') ||
                at->column != static_cast<std::int64_t>(offset - lineStart) + 1)
                return fail("a position's line and column match its offset",
                            "byte " + std::to_string(p) + " located at line " +
                                std::to_string(at->line) + ", column " +
                                std::to_string(at->column));
            if (utf8 && starts && where_[p] != kNone) {
                const auto c = r_.locate(character, Unit::kChar);
                if (!c || static_cast<std::size_t>(c->offset) != where_[p])
                    return fail("a character position names the same character",
                                "character " + std::to_string(character) + " " + around(in_, p));
            }
        }
        return std::nullopt;
    }

    static bool validUtf8(std::string_view s) {
        for (std::size_t k = 0; k < s.size(); ++k) {
            const auto u = static_cast<unsigned char>(s[k]);
            std::size_t more = 0;
            if (u >= 0xF0 && u < 0xF5)
                more = 3;
            else if (u >= 0xE0 && u < 0xF0)
                more = 2;
            else if (u >= 0xC2 && u < 0xE0)
                more = 1;
            else if (u >= 0x80)
                return false;
            if (k + more >= s.size() && more > 0) return false;
            for (; more > 0; --more)
                if ((static_cast<unsigned char>(s[++k]) & 0xC0) != 0x80) return false;
        }
        return true;
    }

    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::string_view in_;
    const Options &o_;
    const Result &r_;
    std::string_view out_;
    std::vector<std::size_t> where_;      // output offset of each kept input byte, or kNone
    std::vector<bool> protected_;         // output bytes that belong to a protected region
    std::vector<bool> afterLineComment_;  // output positions right after a -- comment
    std::vector<Token> tokens_;
};

}  // namespace

bool Token::isProtected() const {
    switch (kind) {
        case TokenKind::kString:
        case TokenKind::kName:
        case TokenKind::kDollarQuote:
        case TokenKind::kLineComment:
        case TokenKind::kBlockComment:
        case TokenKind::kTemplate:
        case TokenKind::kKeptRest:
            return true;
        default:
            return false;
    }
}

std::vector<Token> tokenize(std::string_view text, Dialect dialect) {
    return Tokenizer(text, dialect).run();
}

std::optional<Failure> checkOutput(std::string_view text, const Options &options,
                                   const Result &result) {
    Checker c(text, options, result);
    if (auto f = c.meaning()) return f;
    return c.form();
}

std::optional<Failure> checkProperties(std::string_view text, const Options &options) {
    const Options o = modern(options);
    const Result plain = format(text, o);
    if (plain.code != Code::kFormatted)
        return Failure{"nothing is refused",
                       "code " + std::to_string(static_cast<int>(plain.code))};
    Options withPositions = o;
    withPositions.keepPositions = true;
    const Result r = format(text, withPositions);
    StringSink sink;
    const Result sunk = format(text, o, sink);
    if (r.text != plain.text || sink.text != plain.text || !sunk.text.empty())
        return Failure{"the same text with positions and into a sink",
                       literal(plain.text) + "\n" + literal(r.text) + "\n" + literal(sink.text)};
    if (r.unchanged < 0 || r.unchanged > r.statements)
        return Failure{"statement counts", std::to_string(r.statements) + " statements, " +
                                               std::to_string(r.unchanged) + " unchanged"};
    // A fault of meaning first, then one of idempotence, then one of form.
    Checker c(text, o, r);
    if (auto f = c.meaning()) return f;
    const Result again = format(plain.text, o);
    if (again.text != plain.text)
        return Failure{"a second pass changes nothing",
                       "first  " + literal(plain.text) + "\nsecond " + literal(again.text)};
    return c.form();
}

std::string shrink(std::string text, const std::function<bool(std::string_view)> &stillFails,
                   int budget) {
    for (std::size_t chunk = std::max<std::size_t>(1, text.size() / 2); chunk > 0 && budget > 0;) {
        bool cut = false;
        for (std::size_t at = 0; at < text.size() && budget > 0; --budget) {
            std::string shorter =
                text.substr(0, at) + text.substr(std::min(text.size(), at + chunk));
            if (stillFails(shorter)) {
                text = std::move(shorter);
                cut = true;
            } else {
                at += chunk;
            }
        }
        if (!cut) chunk /= 2;
    }
    // Each whitespace byte as a space, then each run of them as one byte.
    for (std::size_t at = 0; at < text.size() && budget > 0; ++at, --budget) {
        if (!isSpace(text[at]) || text[at] == ' ') continue;
        std::string simpler = text;
        simpler[at] = ' ';
        if (stillFails(simpler)) text = std::move(simpler);
    }
    return text;
}

std::string describeFailure(std::string_view text, const Options &options) {
    const Options o = modern(options);
    const std::optional<Failure> f = checkProperties(text, o);
    std::string s = f ? f->property + "\n" + f->detail : "no property fails";
    s += "\noptions: dialect " + std::string(dialectName(o.dialect)) + ", width " +
         std::to_string(o.width) + ", line end " + (o.lineEnd == LineEnd::kLf ? "LF" : "CR LF");
    s += "\ninput:  " + literal(text) + "\noutput: " + literal(format(text, o).text);
    return s;
}

std::string literal(std::string_view text) {
    std::string s = "\"";
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            s += '\\';
            s += ch;
        } else if (ch == '\n') {
            s += "\\n";
        } else if (ch == '\r') {
            s += "\\r";
        } else if (ch == '\t') {
            s += "\\t";
        } else if (u < 0x20 || u >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            s += hex;
            // A hex escape would take a following hex digit along.
            s += "\"\"";
        } else {
            s += ch;
        }
    }
    s += '"';
    return s;
}

}  // namespace orvalt::test::layout
