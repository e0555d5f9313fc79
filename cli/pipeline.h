// The batch run: one thread reads the inputs in chunks, a pool of workers
// formats batches of statements, and a writer emits the batches in input
// order. A fixed set of batches circulates, which bounds the memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "orvalt/format.h"
#include "output.h"
#include "progress.h"

namespace orvalt::cli {

struct RunConfig {
    int capacity = orvalt::kMaxCapacity;
    int jobs = 1;
    bool whole = false;
    bool crlf = false;
    bool quiet = false;
};

struct RunResult {
    std::uint64_t statements = 0;
    std::uint64_t incomplete = 0;  // refused, cut, or ended by a NUL byte
    std::string read_error;        // set when an input could not be read
    std::string write_error;       // set when the output could not be written
};

// Formats `inputs` ("-" is standard input) into `out`. Reports go to
// `progress`, which owns standard error while the run lasts.
RunResult run(const RunConfig &config, std::span<const std::string> inputs, Output &out,
              Progress &progress);

}  // namespace orvalt::cli
