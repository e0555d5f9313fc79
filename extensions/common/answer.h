// What a database function answers for one statement: the engine's result
// with LF line ends, the line end that databases and their clients show.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"

namespace orvalt::db {

struct Answer {
    Code code = Code::kRefused;
    // The formatted or cut text. Empty for a refusal: the database function
    // then hands back the very value it was given, not a copy of it.
    std::string text;
    // Each report with LF between its sentences and no line end after the
    // last one, as a database shows a message.
    std::vector<std::string> reports;
    // The modern layout: the statements seen, and those passed through.
    std::int64_t statements = 0;
    std::int64_t unchanged = 0;
};

// Formats `statement` with LF line ends. In the classic layout a statement
// longer than the capacity is refused without the engine reading more of it
// than it needs to say so. May throw std::bad_alloc.
Answer answer(std::string_view statement, Options options);

}  // namespace orvalt::db
