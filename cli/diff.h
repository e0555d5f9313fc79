// orvalt --diff: what formatting would change in each input, as a unified
// diff for review.
#pragma once

#include <string>
#include <string_view>

#include "options.h"

namespace orvalt::cli {

// The unified diff from `before` to `after` under the names `from` and
// `to`, with three lines of context; empty when the texts are the same.
// `colour` marks removed, added and hunk lines with terminal colours.
std::string unifiedDiff(std::string_view before, std::string_view after, const std::string &from,
                        const std::string &to, bool colour);

// Writes the diff of every input to standard output: 0 when nothing would
// change, 1 when something would, 2 when an input cannot be read.
int runDiff(const Options &options);

}  // namespace orvalt::cli
