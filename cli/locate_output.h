// Where a database's error position lies in the formatted statement: the
// formatted text with a marker line under the line that holds it, and the
// message that names its line and column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "options.h"
#include "orvalt/format.h"
#include "output.h"
#include "progress.h"

namespace orvalt::cli {

struct Placement {
    enum class Kind {
        kInside,   // `location` names the character
        kCutOff,   // the character is in the part a cut removed
        kOutside,  // the statement has no such position
    };
    Kind kind = Kind::kOutside;
    orvalt::Location location;
};

// Where `position` of the statement lies in `result.text`; `result` comes
// from formatting it with Options::keepPositions. The position just past the
// last character (PostgreSQL's "at end of input") lies at the end of the text.
Placement place(const orvalt::Result &result, std::int64_t position, orvalt::Unit unit);

// How appendMarked shows a text: what goes in front of each of its lines
// and of the marker line (both as wide), and whether an empty line follows.
struct Shape {
    std::string_view line;
    std::string_view marker;
    bool emptyLineAfter = true;
};

// Appends the result's text followed by an empty line, with CR LF line
// ends when `crlf` (the text's own line ends are the engine's). With
// `marker`, a line of spaces and "^" under the character at marker->offset
// follows the line that holds it. The text is shown as visible() shows
// it, the marker counting the columns of what is shown.
void appendMarked(std::string &out, const orvalt::Result &result, const orvalt::Location *marker,
                  bool crlf, const Shape &shape = {});

// Options::at: formats the one statement of the inputs and marks the
// position; messages go through `progress`. Returns the exit status.
int showPosition(const Options &options, Output &out, Progress &progress);

}  // namespace orvalt::cli
