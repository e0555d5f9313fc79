// Command-line options of orvalt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvalt/format.h"

namespace orvalt::cli {

struct Options {
    std::vector<std::string> inputs;      // "-" is standard input; empty means standard input
    std::string output;                   // empty: standard output
    int capacity = orvalt::kMaxCapacity;  // text capacity of each library call
    int jobs = 0;                         // formatting threads; 0 until resolved
    bool whole = false;                   // each input is one statement
    bool crlf = false;                    // keep the library's CR LF line ends
    bool quiet = false;                   // no reports, no progress bar
    // --at N / --at-byte N: mark where position N of the one statement lies.
    std::optional<std::int64_t> at;
    orvalt::Unit at_unit = orvalt::Unit::kChar;
    bool pg_log = false;  // the inputs are PostgreSQL server logs
};

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct ParseResult {
    Action action = Action::kRun;
    Options options;
    std::string error;  // set with kUsageError
};

// Parses argv[1..]. Never exits and never prints.
ParseResult parse_options(std::span<const char *const> args);

// The number of cores this process may run on.
int default_jobs();

extern const char kUsage[];

}  // namespace orvalt::cli
