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

// Statements far longer than any batch of real SQL holds, to see whether the
// cost per byte stays that of the mixed set as the length grows.
enum class Long {
    kMixed,   // one select of `size` bytes or a few more: items, joins, then a
              // where chain of the mixed set's conditions, parenthesised
              // groups and sub-selects, over many lines
    kInList,  // a select whose IN list has `size` literals
    kJoins,   // a select of `size` joins, each with its ON condition
};
std::string longStatement(Long shape, std::size_t size, std::uint64_t seed = 20261224);

}  // namespace orvalt::bench
