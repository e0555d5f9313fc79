// Reads PostgreSQL server logs, in the default stderr format or as jsonlog,
// and shows each error's statement formatted, with a marker under the
// character the server named ("at character N", or jsonlog's
// cursor_position). Logs are read as a stream: memory stays bounded however
// long the log is.
#pragma once

#include <cstdint>

#include "options.h"
#include "output.h"

namespace orvalt::cli {

// Options::pg_log: the inputs are logs; `total` is their size in bytes for
// the progress bar, or -1 when unknown. Returns the exit status.
int show_pg_log(const Options &options, std::int64_t total, Output &out);

}  // namespace orvalt::cli
