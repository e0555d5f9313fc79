// Reads PostgreSQL server logs, in the default stderr format or as jsonlog,
// and shows each error's statement formatted, with a marker under the
// character the server named ("at character N", or jsonlog's
// cursor_position). Logs are read as a stream: memory stays bounded however
// long the log is.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "options.h"
#include "output.h"
#include "progress.h"

namespace orvalt::cli {

// A stderr log line: log_line_prefix, then "TAG:  text" (a severity such as
// LOG or ERROR, or a line attached to the message before it: DETAIL,
// STATEMENT, ...). Nothing for any other line.
struct Tagged {
    std::string_view prefix;
    std::string_view tag;
    std::string_view text;
};
std::optional<Tagged> tagged(std::string_view line);

// The time in a log_line_prefix (%m or %t: "2026-12-23 14:47:04.123 UTC"),
// else the whole prefix.
std::string_view timeIn(std::string_view prefix);

// Options::pgLog: the inputs are logs; `progress` counts what is read and
// carries the notes. Returns the exit status.
int showPgLog(const Options &options, Output &out, Progress &progress);

}  // namespace orvalt::cli
