// The last phase: the nodes as text. A group stays on one line when the
// text from the start of its line to its end, and on to the next line
// break after it, fits the width; an outer group is decided before the
// groups inside it.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "modern/doc.h"
#include "modern/tokens.h"
#include "orvalt/format.h"

namespace orvalt::detail::modern {

// Writes the text into `out`; with `pieces`, where each token's bytes went.
void print(std::string_view text, const Tokens &tokens, const Doc &doc, int width, LineEnd lineEnd,
           std::pmr::string &out, std::vector<Piece> *pieces);

}  // namespace orvalt::detail::modern
