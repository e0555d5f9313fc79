// Command-line options of orvalt: what the user asked for, in one place
// that every part of the run reads.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvalt/format.h"

namespace orvalt::cli {

// The largest text capacity the tool offers: large enough that no statement
// of real use is cut, small enough that one statement always fits in memory.
inline constexpr std::int64_t kMaxToolCapacity = std::int64_t{16} << 20;
// The engine counts positions, indents and table sizes in 32 bits, and asks
// for about eight bytes of working storage per byte of statement: at this
// size every one of them stays far inside its range.
static_assert(8 * kMaxToolCapacity < (std::int64_t{1} << 31));

// The longest whole input the modern layout takes: its engine needs about
// six bytes of working storage a byte of text (kModernMemoryPerByte gives it
// more than twice that), and such an input is formatted alone, one at a
// time: a run peaks at about 7 times its size in all (bench/whole_memory.sh).
inline constexpr std::int64_t kMaxModernInput = std::int64_t{1} << 30;

enum class Reports : std::uint8_t {
    kNone,     // -q: nothing on standard error but failures
    kSummary,  // one line at the end
    kEvery,    // --reports: FILE:LINE: REPORT for each statement
};

struct Options {
    std::vector<std::string> inputs;  // "-" is standard input; empty means standard input
    std::string output;               // empty: standard output
    // How the engine formats each unit of the run: the layout, its width
    // (modern) or capacity (classic), the dialect and the line ends asked
    // for. CR LF line ends, with the modern layout and neither --crlf nor
    // --lf, only for an input that holds no line end: each input's own
    // first line end decides for it (outputCrlf). With LF and a capacity
    // the user gave, the cut falls where CR LF line ends would put it
    // (where the desktop program's falls), while the statement's own bytes
    // stay as they are.
    orvalt::Options engine{.capacity = kMaxToolCapacity, .lineEnd = orvalt::LineEnd::kLf};
    bool capacityGiven = false;  // messages then name --capacity
    int jobs = 0;                // formatting threads; resolved by the parser
    bool whole = false;  // each input is one unit: one statement (classic), one text (modern)
    bool lineEndGiven = false;  // --crlf or --lf
    bool inPlace = false;       // -i: each FILE replaced by its formatted text
    bool check = false;         // write nothing, list what would change
    bool diff = false;          // write a unified diff of what would change
    Reports reports = Reports::kSummary;
    bool progress = true;  // the bar, where standard error is a terminal
    // --at N / --at-byte N: mark where position N of the one statement lies.
    std::optional<std::int64_t> at;
    orvalt::Unit atUnit = orvalt::Unit::kChar;
    bool pgLog = false;  // the inputs are PostgreSQL server logs
    // What the command line named itself, which a project file's settings
    // do not override.
    bool layoutGiven = false;  // --layout, --capacity or --width
    bool widthGiven = false;
    bool dialectGiven = false;
    bool wholeGiven = false;  // --whole or --lines
    // --raw: formatted text goes to a terminal byte for byte too; by default
    // its control bytes are shown there as visible() shows them.
    bool raw = false;
};

// Whether the run asks for CR LF line ends (Options::engine).
inline bool asksCrlf(const Options &options) {
    return options.engine.lineEnd == orvalt::LineEnd::kCrLf;
}

// The longest unit the run holds and formats; a longer one is passed
// through as it was: a whole input with the modern layout, else a statement
// of up to the capacity.
inline std::int64_t longestUnit(const Options &options) {
    return options.engine.layout == orvalt::Layout::kModern && options.whole
               ? kMaxModernInput
               : options.engine.capacity;
}

// Whether each input's output ends its lines as the input's first line end
// does, so that a text that needs no change stays byte for byte.
inline bool keepsLineEnds(const Options &options) {
    return options.engine.layout == orvalt::Layout::kModern && !options.lineEndGiven;
}

// The line ends of the output for an input that holds `text` (its start
// will do: the first line end decides).
bool outputCrlf(const Options &options, std::string_view text);

enum class Action { kRun, kHelp, kVersion, kUsageError };

struct ParseResult {
    Action action = Action::kRun;
    Options options;
    std::string error;  // set with kUsageError
};

// Parses argv[1..]. Never exits and never prints.
ParseResult parseOptions(std::span<const char *const> args);

extern const char kUsage[];

// What the options of every command (orvalt, orvalt digest) share.

inline constexpr int kMaxJobs = 1024;

// Accepts a whole decimal number in [low, high], nothing else.
template <class Int>
bool parseInt(std::string_view text, Int low, Int high, Int &value) {
    Int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

// A --jobs and a --dialect value; false with the message for one that is none.
bool parseJobs(std::string_view value, int &jobs, std::string &error);
bool parseDialect(std::string_view value, orvalt::Dialect &dialect, std::string &error);

// The arguments as getopt_long reads them: a copy, since it permutes them,
// after `program` as the first; the parser's state is reset for a new run.
class GetoptArguments {
  public:
    GetoptArguments(std::string_view program, std::span<const char *const> args);
    GetoptArguments(const GetoptArguments &) = delete;
    GetoptArguments &operator=(const GetoptArguments &) = delete;

    int argc() const { return static_cast<int>(argv_.size()) - 1; }
    char **argv() { return argv_.data(); }
    // The argument at i, as getopt_long left the vector.
    std::string_view operator[](int i) const { return argv_[static_cast<std::size_t>(i)]; }

  private:
    std::vector<std::string> storage_;  // the program's name first
    std::vector<char *> argv_;
};

}  // namespace orvalt::cli
