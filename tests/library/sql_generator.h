// Random SQL-ish text from a fixed seed: statements of every kind the modern
// layout knows (and some it does not), in every quoting, comment and
// template form of a dialect, with every kind of whitespace between tokens;
// and the same made broken, and byte soup. The same seed gives the same text
// on every machine (the generator uses its own arithmetic, not the standard
// library's distributions).
#pragma once

#include <cstdint>
#include <string>

#include "orvalt/format.h"

namespace orvalt::test::layout {

enum class TextKind : std::uint8_t {
    kStatements,  // one to four statements, with comments and odd whitespace
    kBroken,      // statements with bytes cut, added or moved, or cut short
    kByteSoup,    // fragments of tokens and random bytes
};

std::string generateText(std::uint64_t seed, Dialect dialect, TextKind kind);

}  // namespace orvalt::test::layout
