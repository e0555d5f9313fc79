// The batches of a run and the queue that moves them: from the reader to
// the workers, and in input order to the writer. A fixed set of batches
// circulates, which bounds the memory held by the queue.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "buffer.h"

namespace orvalt::cli {

class PositionedInput;

// A batch is read as about kBatchSize bytes of whole lines; a longer line is
// held whole, one at a time, up to the capacity.
inline constexpr std::size_t kBatchSize = 512 * 1024;

enum class Kind {
    kLines,     // whole lines, each a unit (the last may lack its LF at the end)
    kWhole,     // one whole input, one unit
    kLongHead,  // the start of a unit too long to hold: refused, passed through
    kRaw,       // more of that unit, passed through
};

struct Note {
    std::uint64_t line;  // line ends in the batch before the statement
    std::string text;    // sentences, each followed by CR LF
};

// What became of the statements. A unit is what one call of the engine
// takes: a statement with the classic layout, a line or an input with the
// modern one, which counts the statements it holds.
struct Tally {
    std::uint64_t units = 0;
    std::uint64_t formatted = 0;
    std::uint64_t unchanged = 0;  // of a kind the modern layout passes through as it was
    std::uint64_t unknown = 0;    // not a statement kind that is formatted
    std::uint64_t cut = 0;        // cut at the capacity
    std::uint64_t tooLong = 0;    // longer than the capacity
    std::uint64_t noMemory = 0;   // needed more working memory than a statement may have
    std::uint64_t gaveUp = 0;     // the formatter found no way on
    std::uint64_t nul = 0;        // ended early by a NUL byte, the rest kept (also counted above)
    std::uint64_t changed = 0;    // --check: formatting would change it

    std::uint64_t statements() const {
        return formatted + unchanged + unknown + cut + tooLong + noMemory + gaveUp;
    }
    // Not formatted completely: what exit status 1 stands for.
    std::uint64_t incomplete() const { return statements() - formatted - unchanged + nul; }
    // Not formatted completely, and not merely left as it was for not being
    // a kind that is formatted: -i then leaves the file as it was.
    std::uint64_t unfinished() const { return incomplete() - unknown; }
    void add(const Tally &t);
};

struct Batch {
    // Filled by the reader.
    std::uint64_t seq = 0;
    std::size_t file = 0;
    Kind kind = Kind::kLines;
    bool ends = false;       // kLongHead, kRaw: the statement ends in this batch
    bool hasNul = false;     // kWhole: a NUL byte is somewhere in the input
    bool bom = false;        // the input's UTF-8 byte-order mark goes in front of this batch
    bool oversized = false;  // set by the queue: holds more input than a usual batch
    bool crlf = false;       // the output's line ends, for the input this batch is part of
    std::uint64_t lines = 0;
    Buffer input;
    // Or, for kLines of a regular file: the part of it that the worker
    // reads into `input` itself.
    std::shared_ptr<const PositionedInput> source;
    std::uint64_t offset = 0;
    std::size_t length = 0;

    // Filled by the worker, emptied by the writer (also midway, see
    // Queue::waitTurn).
    Buffer output;
    std::vector<Note> notes;
    Tally tally;

    void reset(std::size_t fileIndex);
};

class Queue {
  public:
    // `size` batches circulate; at most one of them holds more input than
    // `oversized` bytes at a time.
    Queue(std::size_t size, std::size_t oversized);

    // A free batch, or null once the run is cancelled.
    Batch *acquire(std::size_t file);
    // Waits until no batch in flight holds an oversized input, so that the
    // reader may grow one; false once the run is cancelled.
    bool roomForOversized();
    void submit(Batch *b);
    // The next batch to format, or null when there is none left.
    Batch *take();
    void formatted(Batch *b);
    // The next batch in input order, or null at the end of the run.
    Batch *next();
    // Returns a batch that was never submitted.
    void giveBack(Batch *b);
    // The writer is done with `b`: it is free again, and the next batch's turn.
    void release(Batch *b);

    // Waits until every batch before `b` has been written; from then until
    // formatted(b), the worker holding `b` may write its output itself.
    // False once the run is cancelled.
    bool waitTurn(const Batch &b);

    void close();
    void cancel();

  private:
    std::mutex mutex_;
    std::condition_variable freeCv_, workCv_, doneCv_, turnCv_;
    std::vector<std::unique_ptr<Batch>> pool_;
    std::vector<Batch *> free_;
    std::vector<Batch *> work_;
    std::size_t workHead_ = 0;
    // At most ring_.size() batches exist, so the ones in flight have
    // distinct sequence numbers modulo that size.
    std::vector<Batch *> ring_;
    std::uint64_t nextSeq_ = 0;
    std::uint64_t writeNext_ = 0;  // taken by the writer
    std::uint64_t written_ = 0;    // released by the writer
    const std::size_t oversizedLimit_;
    int oversized_ = 0;
    bool closed_ = false;
    bool cancelled_ = false;
};

}  // namespace orvalt::cli
