// The lexer: the protected regions (quoted literals and names, comments,
// dollar quotes) and the whitespace runs that hold a line break, as each
// dialect's row of dialect.h says.
#pragma once

#include "engine.h"

namespace orvalt::detail {

// Lexes the len bytes at `in`, which both copies already hold byte for byte
// (the search copy folded and padded with zeros): records the regions and
// collapses the runs, moving the rest forward. Returns the copies' length.
// A statement without line breaks whose dialect's openers the block search
// knows moves nothing, and is scanned for its marks in the same pass
// (c.scanned).
Pos lex(Call &c, const char *in, Pos len, char *verbatim, char *search, bool holdsBreak);

}  // namespace orvalt::detail
