// The reader: cuts the inputs into batches of whole statements. It is a
// small state machine per input, one function per state and mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "input.h"
#include "options.h"
#include "progress.h"
#include "queue.h"

namespace orvalt::cli {

class Reader {
  public:
    Reader(const Options &options, Queue &queue, Progress &progress);

    // False when the run was cancelled or `error` was set.
    bool file(InputFile &in, std::size_t index, std::string &error);

  private:
    enum class State {
        kNormal,  // collecting statements
        kLong,    // passing through a statement too long to format
    };
    enum class Planned {
        kDone,       // every batch of the file is handed on
        kStream,     // read it as a stream, from the read position on
        kCancelled,  // or `error` was set
    };
    enum class Step {
        kNeedInput,  // nothing more to cut until more is read
        kAgain,      // the state changed: cut again
        kCancelled,
    };

    Planned plan(InputFile &in, std::string &error);
    bool readError(std::string &error);
    bool takeBom(bool eof);
    bool cut();
    Step linesNormal();
    Step linesLong();
    Step wholeNormal();
    Step wholeLong();
    bool finish();

    void handOn(Batch *b);
    bool emit(Kind kind, std::string_view carry = {});
    bool emitKeeping(Kind kind, std::size_t keepSize, std::size_t from);
    std::size_t heldBackCr() const;
    bool holdLong();
    void learnLineEnd(std::string_view fresh);
    void settleLineEnd();

    const Options &options_;
    Queue &queue_;
    Progress &progress_;
    // A line this long is passed through instead of being held.
    const std::size_t longLine_;
    // The classic layout's statement ends at a NUL byte, as for the C
    // interface; the modern layout keeps NUL bytes as any other.
    const bool nulEnds_;
    // The output's line ends follow the input's first one: looked for in
    // the bytes as they are read, known before a batch that needs them is
    // handed on (every batch of lines holds a line end).
    const bool learnLineEnds_;
    bool lineEndKnown_ = true;
    bool afterCr_ = false;  // the bytes looked at so far end with the CR that came first
    bool crlf_ = false;     // the current input's output line ends
    std::size_t index_ = 0;
    State state_ = State::kNormal;
    bool bomOpen_ = false;       // the input's first bytes may still be a byte-order mark
    bool holding_ = false;       // the current batch may grow past kBatchSize
    bool knownTooLong_ = false;  // a whole regular file longer than long_line_
    Batch *cur_ = nullptr;
};

}  // namespace orvalt::cli
