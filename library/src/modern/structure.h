// The second phase: statements, blocks, clauses, items and groups over the
// tokens, written out as the nodes the printer lays out.
#pragma once

#include <string_view>

#include "modern/doc.h"
#include "modern/modern.h"
#include "modern/tokens.h"

namespace orvalt::detail::modern {

void structure(std::string_view text, const Tokens &tokens, Dialect dialect, Doc &doc,
               Counts &counts);

}  // namespace orvalt::detail::modern
