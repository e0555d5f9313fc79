// The C++ face of the formatter: the same engine as ORVALT, without buffers
// of fixed size. Used by the command-line tool and by the C entry itself.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

namespace orvalt {

enum Code : int { kFormatted = 0, kTruncated = -1, kRefused = -2 };

// The largest text capacity the C interface can express.
inline constexpr int kMaxCapacity = 32767;

struct Result {
    int code = kRefused;
    // The formatted text (kFormatted), the cut formatted text (kTruncated),
    // or the statement exactly as given (kRefused).
    std::string text;
    // Each report is one or two sentences, each followed by CR LF.
    std::vector<std::string> reports;
};

// Formats one statement as ORVALT does with a text buffer of `capacity`
// characters: the statement ends at its first NUL, or at the end of the view;
// one longer than `capacity` is refused. `memory` serves every allocation of
// the call's working storage (the default heap when null); running out of it
// gives the "Not enough memory" report.
Result format(std::string_view statement, int capacity = kMaxCapacity,
              std::pmr::memory_resource *memory = nullptr);

// Report texts, as the library writes them.
namespace report {
inline constexpr std::string_view kNoMemory = "Not enough memory to allocate string.\r\n";
inline constexpr std::string_view kUnknownToken =
    "The string starts with unknown token.\r\n"
    "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n";
inline constexpr std::string_view kNoProgress =
    "Unknown exception has been raised.\r\n"
    "Please contact the vendor, submit the sql string you are trying to process that causes "
    "this exception.\r\n";
inline constexpr std::string_view kTruncated =
    "During formatting the SQL string was inflated beyond the allocated buffer. The string was "
    "truncated.\r\n"
    "Allocate the longer buffer for SQL statement.\r\n";
inline constexpr std::string_view kTooLong =
    "The SQL string is longer than the buffer length passed.\r\n"
    "Pass the proper length of the buffer.\r\n";
}  // namespace report

}  // namespace orvalt
