// Preparation: trimming, the two copies and the lexer's pass over them
// (lexer.h); the marks scan follows (scan.cpp) unless the lexer did it.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine.h"
#include "folded_copy.h"
#include "lexer.h"
#include "trim.h"

namespace orvalt::detail {

void prepare(Call &c, std::string_view in) {
    const std::size_t len = trimmedLength(in);

    // Both copies in one block, obtained however short the statement is.
    // The search copy is followed by zeros, so that the scan may read whole
    // blocks past its end.
    char *verbatim = static_cast<char *>(c.memory->take(2 * (len + 1) + kScanPadding, 16));
    char *search = verbatim + len + 1;
    c.regions.reserve(std::min<std::size_t>(len / 8 + 4, kMaxLiterals));
    // Most statements hold no line break, and then the copies are the
    // statement itself.
    const bool holdsBreak = copyWhole(in.data(), len, verbatim, search);
    std::memset(search + len, 0, kScanPadding + 1);
    c.verbatim = verbatim;
    c.search = search;
    const Pos out = lex(c, in.data(), static_cast<Pos>(len), verbatim, search, holdsBreak);
    verbatim[out] = '\0';
    std::memset(search + out, 0, len - static_cast<std::size_t>(out) + kScanPadding + 1);
    c.verbatim = verbatim;
    c.search = search;
    c.end = out;
}

}  // namespace orvalt::detail
