// The ordered writer: emits the batches in input order; the reports go to
// standard error with the file name and line number of their statement.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "output.h"
#include "progress.h"
#include "queue.h"

namespace orvalt::cli {

// Where each input's text goes when each has an output of its own (-i):
// the writer hands over every input's text in order, one input at a time.
class FileOutputs {
  public:
    // Part of input `file`'s text; false stops the run.
    virtual bool write(std::size_t file, std::string_view data) = 0;
    // Input `file` is complete: a later input's text has come, or the run
    // ended. `whole` says whether every statement of it was formatted
    // completely (or is of a kind left as it was): a file is replaced only
    // by such a text.
    virtual void finish(std::size_t file, bool whole) = 0;

  protected:
    ~FileOutputs() = default;
};

class OrderedWriter {
  public:
    // `out` is null when nothing is written (--check).
    OrderedWriter(std::span<const std::string> names, Output *out, Progress &progress)
        : names_(names), out_(out), progress_(progress) {}
    OrderedWriter(std::span<const std::string> names, FileOutputs &files, Progress &progress)
        : names_(names), out_(nullptr), files_(&files), progress_(progress) {}

    // Writes what `b` holds so far and empties it: by the writer thread, or
    // by the worker whose turn it is (see Queue::waitTurn). False when
    // writing failed; writeError() says why.
    bool emit(Batch &b);
    // Writes everything raw, outside any batch, in the worker's turn.
    bool emitRaw(std::string_view data);

    // The writer thread: until the end of the run, or its cancellation.
    void run(Queue &queue);
    // After a run that ended: the last input is complete.
    void finishLast();

    const Tally &tally() const { return tally_; }
    const std::string &writeError() const { return writeError_; }

  private:
    std::span<const std::string> names_;
    Output *out_;
    FileOutputs *files_ = nullptr;
    Progress &progress_;
    std::size_t file_ = static_cast<std::size_t>(-1);
    std::uint64_t base_ = 0;  // lines of the file before the current batch
    bool whole_ = true;       // every statement of the current file so far formatted completely
    std::string messages_;
    Tally tally_;
    std::string writeError_;
};

}  // namespace orvalt::cli
