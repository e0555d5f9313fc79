#include "options.h"

#include <getopt.h>

#include <charconv>
#include <limits>
#include <string_view>

#include "orvalt/format.h"
#include "platform.h"

namespace orvalt::cli {

const char kUsage[] =
    "Usage: orvalt [OPTIONS] [FILE...]\n"
    "       orvalt digest [OPTIONS] [FILE...]   (query shapes of a log: orvalt digest --help)\n"
    "Breaks SQL statements into indented lines, one statement per input line.\n"
    "Reads the FILEs in order, or standard input when there is none or a FILE is '-'.\n"
    "\n"
    "  -o, --output FILE   write to FILE instead of standard output; FILE is\n"
    "                      replaced only when the run completes\n"
    "  -i, --in-place      replace each FILE by its formatted text (implies --whole\n"
    "                      unless --lines is given); mode and owner are kept\n"
    "      --check         write nothing; list FILE:LINE: would be reformatted for\n"
    "                      each statement that formatting would change (implies\n"
    "                      --whole unless --lines is given)\n"
    "      --whole         take each input as one statement; the output is the\n"
    "                      formatted statement and one line end, for editors\n"
    "      --lines         one statement per input line (the default)\n"
    "      --crlf          end lines with CR LF (the default on Windows)\n"
    "      --lf            end lines with LF (the default elsewhere)\n"
    "      --capacity N    text capacity of each statement, 1 to 16777216 (default);\n"
    "                      --capacity 4095 gives what the desktop program gives\n"
    "      --dialect NAME  quoting and comment forms: standard (default), mysql, tsql\n"
    "  -j, --jobs N        format with N threads (default: the number of cores)\n"
    "      --reports       a FILE:LINE: REPORT line for every statement not formatted\n"
    "                      completely, instead of the summary line at the end\n"
    "  -q, --quiet         nothing on standard error but failures\n"
    "      --no-progress   no progress bar\n"
    "      --at N          show where character N (1-based, as PostgreSQL counts)\n"
    "                      of the one statement lies in the formatted statement\n"
    "      --at-byte N     the same for byte offset N (0-based, as SQLite counts)\n"
    "      --pg-log FILE   read FILE as a PostgreSQL server log (stderr or jsonlog\n"
    "                      format): each error's statement, formatted and marked\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Each formatted statement is followed by one empty line (by one line end with\n"
    "--whole). A statement that cannot be formatted is written unchanged, a cut one\n"
    "is written cut; a summary line on standard error counts them. Short options\n"
    "combine: -qj2 is -q -j 2.\n"
    "\n"
    "Exit status: 0 when every statement was formatted completely (with --check:\n"
    "when nothing would change), 1 when at least one was refused or cut (would\n"
    "change), 2 for usage errors and unreadable or unwritable files.\n"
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
    "\n"
    "In vim, :%!orvalt -q --whole formats the buffer as one statement.\n";

namespace {

constexpr int kMaxJobs = 1024;

// Accepts a whole decimal number in [low, high], nothing else.
template <class Int>
bool parse_int(std::string_view text, Int low, Int high, Int &value) {
    Int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high) return false;
    value = v;
    return true;
}

// Values of the long options that have no short form.
enum LongOnly : int {
    kCheck = 256,
    kWhole,
    kLines,
    kCrlf,
    kLf,
    kCapacity,
    kDialect,
    kReports,
    kNoProgress,
    kAt,
    kAtByte,
    kPgLog,
};

// New options go here and into the switch below.
constexpr const char kShortOptions[] = ":o:ij:qhV";
constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"in-place", no_argument, nullptr, 'i'},
    {"check", no_argument, nullptr, kCheck},
    {"whole", no_argument, nullptr, kWhole},
    {"lines", no_argument, nullptr, kLines},
    {"crlf", no_argument, nullptr, kCrlf},
    {"lf", no_argument, nullptr, kLf},
    {"capacity", required_argument, nullptr, kCapacity},
    {"dialect", required_argument, nullptr, kDialect},
    {"jobs", required_argument, nullptr, 'j'},
    {"reports", no_argument, nullptr, kReports},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"at", required_argument, nullptr, kAt},
    {"at-byte", required_argument, nullptr, kAtByte},
    {"pg-log", required_argument, nullptr, kPgLog},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// How an option is named in a message: its long name when it has one.
std::string option_name(int value) {
    for (const option &o : kLongOptions)
        if (o.name != nullptr && o.val == value) return std::string("--") + o.name;
    return std::string("-") + static_cast<char>(value);
}

// An unknown long option, or a value given to one that takes none.
std::string unknown_option(std::string_view arg) {
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
        std::string_view name = arg.substr(2, eq - 2);
        for (const option &o : kLongOptions)
            if (o.name != nullptr && name == o.name && o.has_arg == no_argument)
                return "option '--" + std::string(name) + "' takes no value";
    }
    return "unknown option '" + std::string(arg) + "'";
}

}  // namespace

orvalt::Options engine_options(const Options &options) {
    orvalt::Options o;
    o.layout = orvalt::Layout::kClassic;
    o.capacity = options.capacity;
    o.dialect = options.dialect;
    o.lineEnd = options.crlf ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
    o.cutLikeCrLf = !options.crlf && options.capacity_given;
    return o;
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

    // getopt_long permutes its argument vector, so it gets a copy.
    std::vector<std::string> storage(args.begin(), args.end());
    std::vector<char *> argv;
    std::string program = "orvalt";
    argv.push_back(program.data());
    for (std::string &a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    bool lines = false;
    bool quiet = false;
    opterr = 0;
    optind = 0;  // a full restart of the parser's state
    for (int c; (c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'o':
                if (value.empty()) return fail("option '--output' needs a FILE");
                opt.output = std::string(value);
                break;
            case 'i':
                opt.in_place = true;
                break;
            case kCheck:
                opt.check = true;
                break;
            case kWhole:
                opt.whole = true;
                break;
            case kLines:
                lines = true;
                break;
            case kCrlf:
            case kLf:
                opt.crlf = c == kCrlf;  // the last one given wins
                break;
            case kCapacity:
                if (!parse_int<std::int64_t>(value, 1, kMaxToolCapacity, opt.capacity))
                    return fail("--capacity needs a whole number from 1 to " +
                                std::to_string(kMaxToolCapacity));
                opt.capacity_given = true;
                break;
            case kDialect: {
                std::optional<orvalt::Dialect> d = orvalt::dialectNamed(value);
                if (!d)
                    return fail("unknown dialect '" + std::string(value) + "'; known are " +
                                std::string(orvalt::kDialectNames));
                opt.dialect = *d;
                break;
            }
            case 'j':
                if (!parse_int(value, 1, kMaxJobs, opt.jobs))
                    return fail("--jobs needs a whole number from 1 to " +
                                std::to_string(kMaxJobs));
                break;
            case kReports:
                opt.reports = Reports::kEvery;
                break;
            case 'q':
                quiet = true;
                break;
            case kNoProgress:
                opt.progress = false;
                break;
            case kAt:
            case kAtByte: {
                const bool chars = c == kAt;
                std::int64_t n = 0;
                if (opt.at) return fail("give only one of --at and --at-byte");
                if (!parse_int<std::int64_t>(value, chars ? 1 : 0,
                                             std::numeric_limits<std::int64_t>::max(), n))
                    return fail(chars ? "--at needs a whole number from 1 on"
                                      : "--at-byte needs a whole number from 0 on");
                opt.at = n;
                opt.at_unit = chars ? orvalt::Unit::kChar : orvalt::Unit::kByte;
                break;
            }
            case kPgLog:
                if (value.empty()) return fail("option '--pg-log' needs a FILE");
                opt.pg_log = true;
                opt.inputs.emplace_back(value);
                break;
            case 'h':
                result.action = Action::kHelp;
                return result;
            case 'V':
                result.action = Action::kVersion;
                return result;
            case ':':
                return fail("option '" + option_name(optopt) + "' needs a value");
            default:  // '?'
                if (optopt != 0 && optopt < 256)
                    return fail("unknown option '-" + std::string(1, static_cast<char>(optopt)) +
                                "'");
                return fail(unknown_option(argv[static_cast<std::size_t>(optind) - 1]));
        }
    }
    for (int i = optind; i < argc; ++i) opt.inputs.emplace_back(argv[static_cast<std::size_t>(i)]);

    if (opt.at && opt.pg_log)
        return fail("--pg-log finds its positions in the log; leave out --at");
    if ((opt.at || opt.pg_log) && (opt.in_place || opt.check))
        return fail(std::string(opt.at ? (opt.at_unit == orvalt::Unit::kChar ? "--at" : "--at-byte")
                                       : "--pg-log") +
                    " shows its statements: " + (opt.in_place ? "--in-place" : "--check") +
                    " cannot go with it");
    if (opt.in_place || opt.check) {
        if (!opt.output.empty())
            return fail(std::string(opt.in_place ? "--in-place" : "--check") +
                        " writes no output file: -o cannot go with it");
        if (opt.in_place && opt.check) return fail("--in-place and --check exclude each other");
        for (const std::string &in : opt.inputs)
            if (opt.in_place && in == "-")
                return fail("--in-place needs FILEs, not standard input");
        if (opt.in_place && opt.inputs.empty())
            return fail("--in-place needs FILEs, not standard input");
        if (!lines) opt.whole = true;
    }
    if (lines && opt.whole && !opt.in_place && !opt.check)
        return fail("--lines and --whole exclude each other");
    if (lines) opt.whole = false;
    if (quiet) {
        opt.reports = Reports::kNone;
        opt.progress = false;
    }
    if (opt.inputs.empty()) opt.inputs.emplace_back("-");
    if (opt.jobs == 0) opt.jobs = platform::available_cores();
    return result;
}

}  // namespace orvalt::cli
