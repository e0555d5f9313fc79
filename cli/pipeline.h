// The batch run: one thread reads the inputs in batches (reader.h), a pool
// of workers formats them (batch_formatter.h), and a writer emits them in
// input order (writer.h); the queue (queue.h) moves them between.
#pragma once

#include <span>
#include <string>

#include "options.h"
#include "output.h"
#include "progress.h"
#include "queue.h"
#include "writer.h"

namespace orvalt::cli {

struct RunResult {
    Tally tally;
    std::string read_error;   // an input could not be read
    std::string write_error;  // the output could not be written
    std::string failure;      // a thread of the run failed (out of memory, ...)
    std::size_t unread = 0;   // with read_error: the input that could not be read
};

// Formats `inputs` ("-" is standard input) into `out`, or into nothing
// when `out` is null (--check). Reports go to `progress`, which owns
// standard error while the run lasts.
RunResult run(const Options &options, std::span<const std::string> inputs, Output *out,
              Progress &progress);
// The same with an output for each input (-i): inputs formatted side by
// side by one pool of workers, their texts handed to `files` in order.
RunResult run(const Options &options, std::span<const std::string> inputs, FileOutputs &files,
              Progress &progress);

}  // namespace orvalt::cli
