// What the modern layout keeps for every text, checked on any input: a
// reference tokenizer of each dialect's quoting, comment and template forms
// (written apart from the engine's own, so that each checks the other), the
// checks themselves, and a shrinker that cuts a failing text down to the few
// bytes that still fail. Shared by the library tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"

namespace orvalt::test::layout {

enum class TokenKind : std::uint8_t {
    kWord,          // letters, digits, "_", "$" and 8-bit bytes, not starting with a digit
    kNumber,        // 1, 1.5e3, .5, 0x1F (with what is glued to it)
    kParameter,     // $1, :name, @name, @@name
    kOperator,      // a run such as @>, |@|, ->>, ::, <=
    kString,        // '...', E'...', B'...', X'...', N'...', U&'...' (and "..." in mysql)
    kName,          // "...", U&"...", `...` (mysql), [...] (tsql)
    kDollarQuote,   // $$...$$, $tag$...$tag$
    kLineComment,   // -- (and # in mysql) up to the line break
    kBlockComment,  // /* ... */
    kTemplate,      // {{ ... }}, {% ... %}, {# ... #}
    kPunctuation,   // ( ) , ; and a statement delimiter set with "delimiter"
    kKeptRest,      // the text from a "delimiter" whose mark is not clear to the end
    kOther,         // any other single byte
};

struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the last byte
    TokenKind kind = TokenKind::kOther;
    // Its bytes must come out exactly as they are.
    bool isProtected() const;
    // Whitespace with a line break between two of these is a continuation.
    bool isStringConstant() const { return kind == TokenKind::kString; }
};

// The tokens of `text` as `dialect` reads it. A quote, comment or template
// that is never closed runs to the end of the text.
std::vector<Token> tokenize(std::string_view text, Dialect dialect);

struct Failure {
    std::string property;  // a short name, the same for every input that breaks it
    std::string detail;    // where and what
};

// The first property of the modern layout that formatting `text` with
// `options` (its layout set to modern) breaks, or nullopt when all hold.
std::optional<Failure> checkProperties(std::string_view text, const Options &options);

// The checks of checkProperties that look at one formatted text: `result`
// is what formatting `text` with `options` gave, with positions kept.
std::optional<Failure> checkOutput(std::string_view text, const Options &options,
                                   const Result &result);

// Cuts `text` down while `stillFails` holds for what is left (removing
// ever smaller slices, then simplifying whitespace), within a budget of
// calls. Returns the shortest text found.
std::string shrink(std::string text, const std::function<bool(std::string_view)> &stillFails,
                   int budget = 20000);

// A report of a failure for a person: the property, its detail, the
// options, the shrunk input and what came out, as C string literals.
std::string describeFailure(std::string_view text, const Options &options);

// `text` as a C string literal, control and 8-bit bytes escaped.
std::string literal(std::string_view text);

}  // namespace orvalt::test::layout
