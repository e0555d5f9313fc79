// The modern layout: the text's statements as tokens, a structure of blocks,
// clauses and groups over them, and a printer that keeps a group on one line
// when it fits the width. One entry runs the phases.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "orvalt/format.h"
#include "position_map.h"

namespace orvalt::detail::modern {

struct Counts {
    std::int64_t statements = 0;
    std::int64_t unchanged = 0;
};

// Lays out the whole text into `output`; with `pieces`, also the map from
// the text's bytes to the output's. Throws std::bad_alloc only.
void run(std::string_view text, const Options &options, TextSink &output,
         std::vector<Piece> *pieces, Counts &counts);

}  // namespace orvalt::detail::modern
