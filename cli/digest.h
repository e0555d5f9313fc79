// orvalt digest: an audit trail or a server log read as a short list of
// query shapes, each with how often, when and (from a server log) how long
// it ran. Memory grows with the number of shapes, not with the input.
#pragma once

#include <span>

namespace orvalt::cli {

// Runs `orvalt digest` with the arguments after "digest"; returns the exit
// status.
int runDigest(std::span<const char *const> args);

}  // namespace orvalt::cli
