#include "orvalt/statements.h"

#include "modern/tokens.h"

namespace orvalt {

std::vector<StatementSpan> statementSpans(std::string_view text, Dialect dialect) {
    using detail::modern::TokenKind;
    detail::modern::Tokens tokens;
    detail::modern::tokenize(text, dialect, tokens);
    std::vector<StatementSpan> spans;
    bool open = false;
    for (const detail::modern::Token &t : tokens) {
        // A directive is a statement of its own: nothing lays it out with
        // what is around it.
        if (t.kind == TokenKind::kDirective && open) open = false;
        if (!open) spans.push_back({t.begin, t.end});
        open = true;
        spans.back().end = t.end;
        if (t.kind == TokenKind::kEnd || t.kind == TokenKind::kDirective) open = false;
    }
    return spans;
}

}  // namespace orvalt
