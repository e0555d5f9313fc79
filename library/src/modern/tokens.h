// The first phase: the text as tokens, each with what the layout keeps of
// the whitespace before it. Protected text (quotes, comments, dollar quotes,
// templates) is one token whose bytes are never looked into again.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "modern/words.h"
#include "orvalt/format.h"

namespace orvalt::detail::modern {

using Pos = std::uint32_t;

enum class TokenKind : std::uint8_t {
    kWord,        // a name or key word, unquoted; `word` says which key word
    kQuotedName,  // "name", `name`, [name]
    kString,      // a string constant: '...', E'...', B'...', X'...', N'...', U&'...'
    kDollar,      // $tag$ ... $tag$
    kNumber,
    kParameter,  // $1, :name, ?, @name
    kOperator,   // a run of operator bytes, "." and "::" among them
    kOpen,       // (
    kClose,      // )
    kComma,
    kEnd,           // the statement end: ";" or the mysql client's own delimiter
    kLineComment,   // -- or #, without its line end
    kBlockComment,  // /* */
    kTemplate,      // {{ }}, {% %}, {# #}
    kDirective,     // a line of its own that the client reads: "go", "delimiter X"
    kOther,         // any other byte
};

struct Token {
    Pos begin = 0;
    Pos end = 0;
    TokenKind kind = TokenKind::kOther;
    Word word = Word::kNone;
    // Line breaks in the whitespace before the token: 0, 1, or 2 for two or
    // more (a blank line). CR, LF and CR LF each count once.
    std::uint8_t breaks : 2 = 0;
    bool space : 1 = false;      // whitespace before the token
    bool multiline : 1 = false;  // its bytes hold a line break
    bool loneCr : 1 = false;     // a line comment that a lone CR ends
    // A word that the client would read as its directive at a line's start
    // ("go", "delimiter") where it is none: its statement keeps its lines.
    bool directiveLike : 1 = false;
};
// Twelve bytes a token: a long text holds about one every four bytes.
static_assert(sizeof(Token) == 12);

inline bool isComment(TokenKind kind) {
    return kind == TokenKind::kLineComment || kind == TokenKind::kBlockComment;
}

using Tokens = std::pmr::vector<Token>;

// The tokens of `text` in the dialect's forms. Whitespace after the last
// token is not recorded; a text of whitespace has no tokens.
void tokenize(std::string_view text, Dialect dialect, Tokens &out);

}  // namespace orvalt::detail::modern
