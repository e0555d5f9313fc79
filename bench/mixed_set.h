// Statement sets for timing the formatter as a batch meets them: a mixed set
// with the shapes and lengths of real SQL, and statements of one dense shape
// at a chosen length. The same seed gives the same statements everywhere
// (no standard-library distribution is used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalt::bench {

// `count` statements: short lookups, joins, long and/or chains, nested and
// sequential sub-selects, long IN lists, inserts with many rows, updates,
// deletes, unions; some written over several lines, some in upper case,
// some with comments. Lengths 10 to 4000 bytes, median near 100, long tail.
std::vector<std::string> mixedSet(std::size_t count, std::uint64_t seed = 20261223);

// The dense shapes: statements that fill one table of the engine.
enum class Dense { kCommas, kParens, kLiterals };
const char *denseName(Dense shape);
// A select of exactly `length` bytes (length >= 32) of that shape.
std::string denseStatement(Dense shape, std::size_t length);

}  // namespace orvalt::bench
