// Statements reduced to their shape: the same query with other constants,
// other whitespace, other key-word case or other comments is one shape, and
// one fingerprint. What `orvalt digest` groups an audit trail by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvalt/format.h"

namespace orvalt {

// The statement with every constant (a number, a string in any of its
// forms, a dollar-quoted text) replaced by $1, $2, ... in order, numbered
// after the highest $N parameter the statement already holds; a unary minus
// before a number goes into its constant. A list of only constants after
// `in` (`in (1, 2, 3)`) and a `values` list of rows of only constants (of
// any length) becomes its first item followed by `, ...`: `in ($1, ...)`,
// `values ($1, $2), ...`. Comments are dropped; the whitespace between two
// tokens becomes one space where the statement had whitespace or a comment
// there. Key words and names keep their case, and `true`, `false` and
// `null` are words, not constants. Uses Options::dialect (its quoting forms;
// in mysql "..." is a string) and Options::memory; the rest is ignored.
// Normalising the result again gives the result. Throws std::bad_alloc only.
std::string normalize(std::string_view text, const Options &options = {});

// A 64-bit hash of the normalised tokens, the same for two statements that
// differ only in their constants, lists of constants, whitespace, comments,
// the case of key words and unquoted names, their final `;`, and the
// dialect whose forms read them alike; quoted names count exactly. It is
// XXH3-64 (seed 0) of the tokens in a fixed spelling (unquoted words in
// lower case, constants as $N, every statement end as ";"), separated by one
// space: stable across runs, machines and versions. Allocates only for
// statements of more than a few thousand tokens.
std::uint64_t fingerprint(std::string_view text, const Options &options = {});

// The fingerprint as 16 lower-case hex digits.
std::string fingerprintHex(std::uint64_t fingerprint);

}  // namespace orvalt
