// Where each statement of a text lies, as the modern layout splits it: for
// editors that format the statements a selection touches and nothing else.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "orvalt/format.h"

namespace orvalt {

// Bytes [begin, end) of the text: from the first token of a statement (a
// comment before it among them) to its end, ";" included when it has one.
// The whitespace between statements belongs to none.
struct StatementSpan {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// The statements of `text` in order, split where the modern layout splits
// it in `dialect`: at ";" outside quotes and comments, and around a line
// that the client reads itself ("go", "delimiter X").
std::vector<StatementSpan> statementSpans(std::string_view text, Dialect dialect);

}  // namespace orvalt
