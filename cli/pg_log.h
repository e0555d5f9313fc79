// Reads PostgreSQL server logs, in the default stderr format or as jsonlog,
// and shows each error's statement formatted, with a marker under the
// character the server named ("at character N", or jsonlog's
// cursor_position). Logs are read as a stream: memory stays bounded however
// long the log is.
#pragma once

#include <cstdint>

#include "options.h"
#include "output.h"
#include "progress.h"

namespace orvalt::cli {

// Options::pg_log: the inputs are logs; `progress` counts what is read and
// carries the notes. Returns the exit status.
int show_pg_log(const Options &options, Output &out, Progress &progress);

}  // namespace orvalt::cli
