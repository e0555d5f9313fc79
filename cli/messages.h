// What the tool says about statements: the library's reports sorted into
// the counts of the summary, and said in the tool's own words where the
// library speaks of buffers, which a user of the tool does not have.
#pragma once

#include <string>
#include <string_view>

#include "options.h"
#include "orvalt/format.h"
#include "queue.h"

namespace orvalt::cli {

// Working storage the tool gives one statement: about eight times its
// length is what the library needs, so statements up to about 3 MiB are
// formatted. With the statement, its text and the batches in flight, one
// job stays under 64 MB.
inline constexpr std::size_t kStatementMemory = std::size_t{24} << 20;

// Counts `report` (a library report, or none) for a statement with result
// `code` and returns it in the tool's words.
std::string countReport(orvalt::Code code, std::string_view report, const Options &options,
                        Tally &tally);

// Counts the result of one unit, formatted with `memory` bytes of working
// storage at most, and returns its report in the tool's words (none when
// everything was formatted).
std::string countResult(const orvalt::Result &result, std::size_t memory, const Options &options,
                        Tally &tally);

constexpr std::string_view kNulReport =
    "A NUL byte ends the statement; the text from it on was kept as it was.\r\n";
constexpr std::string_view kChangedReport = "would be reformatted\r\n";

// The line at the end of a run: "orvalt: 3 statements, 2 formatted, ...".
std::string summary(const Tally &tally, const Options &options);

}  // namespace orvalt::cli
