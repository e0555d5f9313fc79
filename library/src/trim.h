// Trimming: what of a statement's end preparation keeps.
#pragma once

#include <cstddef>
#include <string_view>

#include "byte_classes.h"

namespace orvalt::detail {

// The length of the statement without its trailing whitespace: trailing
// spaces always go (the first character is never tested, so a text of
// spaces keeps one); a trailing run that holds a line break goes whole.
inline std::size_t trimmedLength(std::string_view in) {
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

}  // namespace orvalt::detail
