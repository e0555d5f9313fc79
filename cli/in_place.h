// -i: each FILE replaced by its formatted text. The files are formatted side
// by side by one pool of workers and replaced one at a time, in the order
// given, each when it is complete; a file that fails stays as it was, and
// the others are still formatted.
#pragma once

#include <span>
#include <string>

#include "options.h"
#include "progress.h"
#include "queue.h"
#include "system.h"

namespace orvalt::cli {

// False when a file failed; each failure has been reported on `progress`.
bool formatInPlace(const Options &options, std::span<const std::string> inputs,
                   system::TemporaryNames &names, Progress &progress, Tally &tally);

}  // namespace orvalt::cli
