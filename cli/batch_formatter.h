// Formats the statements of a batch; one per worker thread, with its own
// working storage.
#pragma once

#include <cstdint>
#include <string_view>

#include "options.h"
#include "orvalt/format.h"
#include "queue.h"
#include "working_storage.h"
#include "writer.h"

namespace orvalt::cli {

class BatchFormatter {
  public:
    BatchFormatter(const Options &options, Queue &queue, OrderedWriter &writer);

    // False when the run was cancelled or writing failed.
    bool process(Batch &b);

  private:
    bool partLines(Batch &b);
    bool lines(Batch &b);
    bool lines(Batch &b, std::string_view text, bool last, std::uint64_t &line, std::size_t &taken);
    bool statement(Batch &b, std::string_view text, std::uint64_t line, std::string_view original,
                   bool mayHoldNul);
    void longHead(Batch &b);
    void raw(Batch &b);
    void passThrough(Batch &b, std::size_t size);

    orvalt::Result call(Batch &b, std::string_view text, std::int64_t capacity, std::size_t memory);
    // The working storage a call on `size` bytes gets: what the classic
    // layout gets, or more for the modern layout's longer whole inputs.
    std::size_t memoryFor(std::size_t size, std::size_t classic) const;
    // What ends each unit's output in `b`: one line end for a whole input,
    // an empty line after each line's.
    std::string_view terminator(const Batch &b) const;
    // Writes what the batch holds now, once every batch before it is written.
    bool takeTurn(Batch &b);
    void note(Batch &b, std::uint64_t line, std::string_view text) const;

    const Options &options_;
    const bool modern_;
    Queue &queue_;
    OrderedWriter &writer_;
    WorkingStorage storage_;
};

}  // namespace orvalt::cli
