#include "options.h"

#include <charconv>
#include <string_view>

#include "orvalt/format.h"
#include "platform.h"

namespace orvalt::cli {

const char kUsage[] =
    "Usage: orvalt [OPTIONS] [FILE...]\n"
    "Breaks SQL statements into indented lines, one statement per input line.\n"
    "Reads the FILEs in order, or standard input when there is none or a FILE is '-'.\n"
    "\n"
    "  -o, --output FILE   write to FILE instead of standard output; FILE is\n"
    "                      replaced only when the run completes\n"
    "      --whole         take each input as one statement\n"
    "      --crlf          end lines with CR LF (the default on Windows)\n"
    "      --lf            end lines with LF (the default elsewhere)\n"
    "      --capacity N    text capacity of each statement, 1 to 32767 (default 32767);\n"
    "                      --capacity 4095 gives what the desktop program gives\n"
    "  -j, --jobs N        format with N threads (default: the number of cores)\n"
    "  -q, --quiet         no reports and no progress bar on standard error\n"
    "      --at N          show where character N (1-based, as PostgreSQL counts)\n"
    "                      of the one statement lies in the formatted statement\n"
    "      --at-byte N     the same for byte offset N (0-based, as SQLite counts)\n"
    "      --pg-log FILE   read FILE as a PostgreSQL server log (stderr or jsonlog\n"
    "                      format): each error's statement, formatted and marked\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Each formatted statement is followed by one empty line. A statement that\n"
    "cannot be formatted is written unchanged, a cut one is written cut, and the\n"
    "reason goes to standard error as FILE:LINE: REPORT.\n"
    "\n"
    "Exit status: 0 when every statement was formatted completely, 1 when at least\n"
    "one was refused or cut, 2 for usage errors and unreadable or unwritable files.\n"
    "\n"
    "Example:\n"
    "  $ echo 'select a,b from t where x=1 and y=2' | orvalt\n"
    "  select a,\n"
    "         b \n"
    "  from t \n"
    "  where x=1 \n"
    "        and y=2\n"
    "\n"
    "  $ echo 'select a,b frm t where x=1' | orvalt --at 12\n"
    "  select a,\n"
    "         b frm t \n"
    "           ^\n"
    "  where x=1\n"
    "\n"
    "  <stdin>:1: position 12 is at line 2, column 10 of the formatted statement\n"
    "\n"
    "--at takes PostgreSQL's \"at character N\", --at-byte SQLite's sqlite3_error_offset()\n"
    "(here 'orvalt --at-byte 11' marks the same character); --pg-log finds them in\n"
    "the server's log, for every error:\n"
    "  $ orvalt --pg-log /var/log/postgresql/postgresql-15-main.log\n"
    "\n";

namespace {

// Accepts a whole decimal number in [low, high], nothing else.
bool parse_int(std::string_view text, int low, int high, int &value) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

constexpr int kMaxJobs = 1024;

bool parse_position(std::string_view text, std::int64_t low, std::int64_t &value) {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low) return false;
    value = v;
    return true;
}

}  // namespace

int default_jobs() {
    return platform::available_cores();
}

ParseResult parse_options(std::span<const char *const> args) {
    ParseResult result;
    Options &opt = result.options;
    opt.crlf = platform::crlf_by_default();
    auto fail = [&](std::string message) {
        result.action = Action::kUsageError;
        result.error = std::move(message);
        return result;
    };

    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (options_done || arg == "-" || !arg.starts_with('-')) {
            opt.inputs.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }

        // Split "--name=value" and "-xVALUE" into a name and an attached value.
        std::string_view name = arg;
        std::string_view attached;
        bool has_attached = false;
        if (arg.starts_with("--")) {
            if (auto eq = arg.find('='); eq != std::string_view::npos) {
                name = arg.substr(0, eq);
                attached = arg.substr(eq + 1);
                has_attached = true;
            }
        } else if (arg.size() > 2) {
            name = arg.substr(0, 2);
            attached = arg.substr(2);
            has_attached = true;
        }

        auto takes_value = [&](std::string_view &value) -> bool {
            if (has_attached) {
                value = attached;
                return true;
            }
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        auto no_value = [&] { return !has_attached; };

        std::string_view value;
        if (name == "-h" || name == "--help") {
            if (!no_value()) return fail("option '" + std::string(name) + "' takes no value");
            result.action = Action::kHelp;
            return result;
        } else if (name == "-V" || name == "--version") {
            if (!no_value()) return fail("option '" + std::string(name) + "' takes no value");
            result.action = Action::kVersion;
            return result;
        } else if (name == "--whole" || name == "--crlf" || name == "--lf" || name == "-q" ||
                   name == "--quiet") {
            if (!no_value()) return fail("option '" + std::string(name) + "' takes no value");
            if (name == "--whole")
                opt.whole = true;
            else if (name == "--crlf" || name == "--lf")
                opt.crlf = name == "--crlf";
            else
                opt.quiet = true;
        } else if (name == "-o" || name == "--output") {
            if (!takes_value(value)) return fail("option '" + std::string(name) + "' needs a FILE");
            if (value.empty()) return fail("option '" + std::string(name) + "' needs a FILE");
            opt.output = std::string(value);
        } else if (name == "--capacity") {
            if (!takes_value(value) || !parse_int(value, 1, orvalt::kMaxCapacity, opt.capacity))
                return fail("--capacity needs a whole number from 1 to 32767");
        } else if (name == "-j" || name == "--jobs") {
            if (!takes_value(value) || !parse_int(value, 1, kMaxJobs, opt.jobs))
                return fail(std::string(name) + " needs a whole number from 1 to 1024");
        } else if (name == "--at" || name == "--at-byte") {
            const bool chars = name == "--at";
            std::int64_t n = 0;
            if (opt.at) return fail("give only one of --at and --at-byte");
            if (!takes_value(value) || !parse_position(value, chars ? 1 : 0, n))
                return fail(std::string(name) + (chars ? " needs a whole number from 1 on"
                                                       : " needs a whole number from 0 on"));
            opt.at = n;
            opt.at_unit = chars ? orvalt::Unit::kChar : orvalt::Unit::kByte;
        } else if (name == "--pg-log") {
            if (!takes_value(value) || value.empty()) return fail("option '--pg-log' needs a FILE");
            opt.pg_log = true;
            opt.inputs.emplace_back(value);
        } else {
            return fail("unknown option '" + std::string(arg) + "'");
        }
    }
    if (opt.at && opt.pg_log)
        return fail("--pg-log finds its positions in the log; leave out --at");
    if (opt.inputs.empty()) opt.inputs.emplace_back("-");
    if (opt.jobs == 0) opt.jobs = default_jobs();
    return result;
}

}  // namespace orvalt::cli
