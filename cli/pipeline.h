// The batch run: one thread reads the inputs in batches (reader.h), a pool
// of workers formats them (batch_formatter.h), and a writer emits them in
// input order (writer.h); the queue (queue.h) moves them between.
//
// Why not oneTBB's parallel_pipeline (tried: reader as a serial first stage,
// formatting in parallel, writing serial in order). Wall time against this
// run, medians of 7 paired runs of bench/cli_bench.sh's 172 MB, at 1, 2, 4,
// 8, 15 jobs: with as many threads as jobs, to /dev/null 1.02 0.97 1.03 0.97
// 0.98 but with -o 1.18 1.21 1.12 1.05 1.05 (the write takes a formatting
// thread; here it has its own). With one thread more it formats on more
// threads than --jobs asks (past the memory promised per job) and still
// takes 1.11 at 8 jobs with -o, with 18-27% more CPU at 8 and 15. The
// Windows build has no TBB (none for MinGW-w64) and would keep this run.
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
    std::string readError;   // an input could not be read
    std::string writeError;  // the output could not be written
    std::string failure;     // a thread of the run failed (out of memory, ...)
    std::size_t unread = 0;  // with readError: the input that could not be read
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
