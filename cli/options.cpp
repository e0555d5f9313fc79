/*
 * Turns a command line into a complete Options or a usage error. parseOptions runs getopt_long
 * over its own copy of the arguments, and takeFlag and takeValue store each option in Options, or
 * in Given where Options alone could not show later what was typed. Then settleLayout,
 * checkExclusions and settleDefaults run in that order: conflicts are judged on what the user
 * gave, before defaults overwrite it. The first error ends the parse. getopt_long keeps its state
 * in process-wide globals, so two parses must not overlap.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "orvalt/format.h"
#include "system.h"

namespace orvalt::cli {

// The limits in this text are written out, not derived: 16777216 stands for kMaxToolCapacity (16
// << 20), so a change to the constant, a default or an option needs the matching edit here.
const char kUsage[] =
    "Usage: orvalt [OPTIONS] [FILE...]\n"
    "       orvalt digest [OPTIONS] [FILE...]   (query shapes of a log: orvalt digest --help)\n"
    "Lays out SQL in indented lines, changing nothing but whitespace. Reads the\n"
    "FILEs in order, or standard input when there is none or a FILE is '-'; each\n"
    "is one text of any number of statements, each ended by ';'.\n"
    "\n"
    "  -o, --output FILE   write to FILE instead of standard output; FILE is\n"
    "                      replaced only when the run completes\n"
    "  -i, --in-place      replace each FILE by its formatted text; mode and owner\n"
    "                      are kept\n"
    "      --check         write nothing; list FILE:LINE: would be reformatted for\n"
    "                      what -i would change\n"
    "      --diff          write a unified diff of what -i would change (coloured on\n"
    "                      a terminal); exit status as --check\n"
    "      --layout NAME   modern (the default): groups stay on one line when they\n"
    "                      fit the width, and a second pass changes nothing;\n"
    "                      classic: one statement per call, as the library's ORVALT\n"
    "                      and the desktop program lay it out\n"
    "      --width N       the modern layout's line width, 1 or more (default 100)\n"
    "      --lines         one statement per input line, for logs and audit trails,\n"
    "                      each followed by an empty line (the classic default)\n"
    "      --whole         each input as one text, followed by one line end: the\n"
    "                      modern default, and what -i and --check take unless\n"
    "                      --lines is given\n"
    "      --crlf          end lines with CR LF\n"
    "      --lf            end lines with LF; with neither, the modern layout ends\n"
    "                      them as each input's first line end does, the classic\n"
    "                      with LF (both: CR LF on Windows for an input without one)\n"
    "      --capacity N    the classic layout's text capacity of each statement,\n"
    "                      1 to 16777216 (default); implies --layout classic, and\n"
    "                      --capacity 4095 gives what the desktop program gives\n"
    "      --dialect NAME  quoting and comment forms: standard (default), mysql, tsql,\n"
    "                      sqlite\n"
    "  -j, --jobs N        format with N threads (default: the number of cores)\n"
    "      --reports       a FILE:LINE: REPORT line for every statement not formatted\n"
    "                      completely, instead of the summary line at the end\n"
    "  -q, --quiet         nothing on standard error but failures\n"
    "      --no-progress   no progress bar\n"
    "      --raw           on a terminal too, write the formatted text's control\n"
    "                      bytes as they are (ESC, CR, C1 controls: shown as ^[,\n"
    "                      ^M, \\x9b there by default, as everywhere in reports)\n"
    "      --at N          show where character N (1-based, as PostgreSQL counts)\n"
    "                      of the one input (its one line with --lines, and by\n"
    "                      default with the classic layout) lies in its formatted\n"
    "                      text\n"
    "      --at-byte N     the same for byte offset N (0-based, as SQLite counts)\n"
    "      --pg-log FILE   read FILE as a PostgreSQL server log (stderr or jsonlog\n"
    "                      format): each error's statement, formatted and marked\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "With -i, --check and --diff a FILE may be a folder: its *.sql files, less\n"
    "what .orvaltignore files name. Each FILE takes the settings of the nearest\n"
    ".orvalt.toml (layout, width, dialect, line-end); the command line wins.\n"
    "'orvalt lsp' serves an editor with the Language Server Protocol.\n"
    "\n"
    "The modern layout passes statements of a kind it does not lay out (ALTER,\n"
    "GRANT, ...) through as they were, and counts them so. The classic layout\n"
    "writes a statement it cannot format unchanged and a cut one cut; a summary\n"
    "line on standard error counts them. Short options combine: -qj2 is -q -j 2.\n"
    "\n"
    "Exit status: 0 when everything was formatted (with --check: when nothing\n"
    "would change), 1 when a statement was refused or cut, or an input was too\n"
    "long to hold (with --check: something would change), 2 for usage errors and\n"
    "unreadable or unwritable files.\n"
    "\n"
    "Example:\n"
    "  $ echo 'select a,b from t where x=1 and y=2' | orvalt\n"
    "  select a,\n"
    "         b\n"
    "  from t\n"
    "  where x=1\n"
    "        and y=2\n"
    "\n"
    "  $ echo 'select a,b frm t where x=1' | orvalt --at 12\n"
    "  select a,\n"
    "         b frm t\n"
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
    "An audit trail, one statement a line, as the desktop program lays it out:\n"
    "  $ orvalt --capacity 4095 -o audit.fmt audit.log\n"
    "\n"
    "In vim, :%!orvalt -q formats the buffer.\n";

namespace {

// Values of the long options that have no short form.
enum LongOnly : int {
    // Numbering starts above every single-byte character, so a long-only option can't collide with
    // a short one such as 'o'. getoptError relies on the same border at 256.
    kCheck = 256,
    kLayout,
    kWidth,
    kWhole,
    kLines,
    kCrlf,
    kLf,
    kCapacity,
    kDialect,
    kReports,
    kNoProgress,
    kRaw,
    kAt,
    kAtByte,
    kPgLog,
    kDiff,
};

// New options go here and into the switch below.
constexpr const char kShortOptions[] = ":o:ij:qhV";
// The null third field makes getopt_long return the fourth, which is how a long option and its
// short form reach the same case. The all-zero row ends the table for getopt_long; the loops below
// run over it too and so must test name for null before using it.
constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"in-place", no_argument, nullptr, 'i'},
    {"check", no_argument, nullptr, kCheck},
    {"diff", no_argument, nullptr, kDiff},
    {"layout", required_argument, nullptr, kLayout},
    {"width", required_argument, nullptr, kWidth},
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
    {"raw", no_argument, nullptr, kRaw},
    {"at", required_argument, nullptr, kAt},
    {"at-byte", required_argument, nullptr, kAtByte},
    {"pg-log", required_argument, nullptr, kPgLog},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// How an option is named in a message: its long name when it has one.
std::string optionName(int value) {
    // The short options listed above all have a row with a long name, so a bare -o is reported as
    // '--output' and -j as '--jobs'.
    for (const option &o : kLongOptions)
        if (o.name != nullptr && o.val == value) return std::string("--") + o.name;
    return std::string("-") + static_cast<char>(value);
}

// An unknown long option, or a value given to one that takes none.
std::string unknownOption(std::string_view arg) {
    // For "--check=yes" the '=' is at index 7, so the name is the 5 characters from index 2,
    // "check", and the message says it takes no value. Only a full name matches; an abbreviated
    // one gets the general message below.
    if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
        std::string_view name = arg.substr(2, eq - 2);
        for (const option &o : kLongOptions)
            if (o.name != nullptr && name == o.name && o.has_arg == no_argument)
                return "option '--" + std::string(name) + "' takes no value";
    }
    return "unknown option '" + std::string(arg) + "'";
}

}  // namespace

bool parseJobs(std::string_view value, int &jobs, std::string &error) {
    // Zero is refused and jobs stays untouched on failure, so a jobs of 0 in Options can only mean
    // that no number was given. settleDefaults depends on that.
    if (parseInt(value, 1, kMaxJobs, jobs)) return true;
    error = "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs);
    return false;
}

bool parseDialect(std::string_view value, orvalt::Dialect &dialect, std::string &error) {
    const std::optional<orvalt::Dialect> d = orvalt::dialectNamed(value);
    if (!d) {
        error = "unknown dialect '" + std::string(value) + "'; known are " +
                std::string(orvalt::kDialectNames);
        return false;
    }
    dialect = *d;
    return true;
}

GetoptArguments::GetoptArguments(std::string_view program, std::span<const char *const> args) {
    storage_.emplace_back(program);
    storage_.insert(storage_.end(), args.begin(), args.end());
    // Pointers are taken only once storage_ has its final size. Growing it later would move the
    // strings, and short ones carry their characters inside the object, leaving argv_ dangling.
    // Copying the class is deleted for the same reason.
    for (std::string &a : storage_) argv_.push_back(a.data());
    // getopt_long expects a null after the last argument, as in main's argv; argc() leaves it out
    // of the count.
    argv_.push_back(nullptr);
    // Keeps getopt_long from printing its own messages; getoptError words them instead.
    opterr = 0;
    optind = 0;  // a full restart of the parser's state
}

namespace {

// What the command line said that Options keeps only as its outcome.
struct Given {
    // Needed besides Options::whole, where false could mean either --lines or nothing given.
    bool lines = false;
    bool quiet = false;
    std::optional<orvalt::Layout> layout;
    // A width typed with the default's value looks the same in the engine options, so the fact
    // that it was given is kept here.
    bool width = false;
};

// Takes an option without a value; false when `c` is not one.
bool takeFlag(int c, Options &opt, Given &given) {
    switch (c) {
        case 'i':
            opt.inPlace = true;
            return true;
        case kCheck:
            opt.check = true;
            return true;
        case kDiff:
            opt.diff = true;
            return true;
        case kWhole:
            opt.whole = true;
            return true;
        case kLines:
            given.lines = true;
            return true;
        case kCrlf:
        case kLf:
            // the last one given wins
            opt.engine.lineEnd = c == kCrlf ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
            opt.lineEndGiven = true;
            return true;
        case kReports:
            opt.reports = Reports::kEvery;
            return true;
        case 'q':
            given.quiet = true;
            return true;
        case kNoProgress:
            opt.progress = false;
            return true;
        case kRaw:
            opt.raw = true;
            return true;
        default:
            // Not an error: parseOptions then hands the same option to takeValue.
            return false;
    }
}

// Takes --at N or --at-byte N; what is wrong with it, else empty.
std::string takePosition(int c, std::string_view value, Options &opt) {
    const bool chars = c == kAt;
    std::int64_t n = 0;
    // One position per run, so a repeated --at is refused as well as a mix of the two.
    if (opt.at) return "give only one of --at and --at-byte";
    // The type is spelled out because the int lower bound and the 64-bit upper one would make
    // template deduction fail. The lower bound follows the unit: characters count from 1 and bytes
    // from 0, so in ASCII text --at 12 and --at-byte 11 mark the same place.
    if (!parseInt<std::int64_t>(value, chars ? 1 : 0, std::numeric_limits<std::int64_t>::max(), n))
        return chars ? "--at needs a whole number from 1 on"
                     : "--at-byte needs a whole number from 0 on";
    opt.at = n;
    opt.atUnit = chars ? orvalt::Unit::kChar : orvalt::Unit::kByte;
    return {};
}

// Takes an option with its value; what is wrong with the value, else empty.
std::string takeValue(int c, std::string_view value, Options &opt, Given &given) {
    switch (c) {
        case 'o':
            // An empty output name already means standard output in Options, so accepting one here
            // would silently ignore the option.
            if (value.empty()) return "option '--output' needs a FILE";
            opt.output = std::string(value);
            return {};
        case kLayout:
            given.layout = orvalt::layoutNamed(value);
            if (!given.layout)
                return "unknown layout '" + std::string(value) + "'; known are modern, classic";
            return {};
        case kWidth:
            // As every other surface takes it: a width beyond any line
            // keeps every group on one line.
            if (!parseInt(value, 1, std::numeric_limits<int>::max(), opt.engine.width))
                return "--width needs a whole number from 1 on";
            given.width = true;
            return {};
        case kCapacity:
            if (!parseInt<std::int64_t>(value, 1, kMaxToolCapacity, opt.engine.capacity))
                return "--capacity needs a whole number from 1 to " +
                       std::to_string(kMaxToolCapacity);
            opt.capacityGiven = true;
            opt.engine.cutLikeCrLf = true;  // the engine heeds it with LF line ends only
            return {};
        case kDialect: {
            std::string error;
            if (!parseDialect(value, opt.engine.dialect, error)) return error;
            opt.dialectGiven = true;
            return {};
        }
        case 'j': {
            std::string error;
            if (!parseJobs(value, opt.jobs, error)) return error;
            return {};
        }
        case kAt:
        case kAtByte:
            return takePosition(c, value, opt);
        case kPgLog:
            if (value.empty()) return "option '--pg-log' needs a FILE";
            opt.pgLog = true;
            // Logs join the ordinary inputs, so --pg-log can be repeated. They come before any
            // FILE operands, which parseOptions appends after its loop.
            opt.inputs.emplace_back(value);
            return {};
        default:
            return "unknown option";  // not in kLongOptions: getopt_long never gives it
    }
}

// What getopt_long's ':' (a value missing) or '?' (unknown) means, in the
// argument vector `argv` it reads.
std::string getoptError(int c, const GetoptArguments &argv) {
    // A missing value is told apart from an unknown option only because kShortOptions begins with
    // ':'; without it both would arrive as '?'.
    if (c == ':') return "option '" + optionName(optopt) + "' needs a value";
    // optopt is 0 for an unknown long name, and 256 or more for a long-only option given a value
    // it does not take, as in --check=yes. Neither can be shown as a character, so both are worded
    // from the argument itself.
    if (optopt != 0 && optopt < 256)
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    // After a long option optind has already moved past it, so the argument at fault is the one
    // before.
    return unknownOption(argv[optind - 1]);
}

// The layout, from --layout or else from --capacity, and the options that
// belong to the other one; what is wrong, else empty.
std::string settleLayout(Options &opt, const Given &given) {
    // A capacity is the classic layout's; a width the modern one's.
    if (opt.capacityGiven && given.layout == orvalt::Layout::kModern)
        return "--capacity is the classic layout's: it cannot go with --layout modern";
    // An explicit --layout wins, then --capacity implies classic, else modern. With --capacity
    // 4095 alone this gives classic, and adding --width 80 then fails the next test, which needs
    // the layout settled here.
    opt.engine.layout = given.layout.value_or(opt.capacityGiven ? orvalt::Layout::kClassic
                                                                : orvalt::Layout::kModern);
    if (given.width && opt.engine.layout == orvalt::Layout::kClassic)
        return std::string("--width is the modern layout's: it cannot go with ") +
               (given.layout ? "--layout classic" : "--capacity, which implies --layout classic");
    return {};
}

// Options that cannot go together; what is wrong, else empty.
std::string checkExclusions(const Options &opt, const Given &given) {
    if (opt.at && opt.pgLog) return "--pg-log finds its positions in the log; leave out --at";
    if ((opt.at || opt.pgLog) && (opt.inPlace || opt.check))
        return std::string(opt.at ? (opt.atUnit == orvalt::Unit::kChar ? "--at" : "--at-byte")
                                  : "--pg-log") +
               " shows its statements: " + (opt.inPlace ? "--in-place" : "--check") +
               " cannot go with it";
    if (opt.diff &&
        (opt.inPlace || opt.check || !opt.output.empty() || opt.at || opt.pgLog || given.lines))
        return "--diff shows what -i would change: it goes with none of -i, --check, -o, "
               "--lines, --at, --pg-log";
    if (opt.inPlace || opt.check) {
        if (!opt.output.empty())
            return std::string(opt.inPlace ? "--in-place" : "--check") +
                   " writes no output file: -o cannot go with it";
        if (opt.inPlace && opt.check) return "--in-place and --check exclude each other";
        // The "-" that stands for no inputs is added only later, in settleDefaults, so an empty
        // list has to be tested as well. --check may read standard input, since it replaces
        // nothing.
        const bool standardInput =
            std::find(opt.inputs.begin(), opt.inputs.end(), "-") != opt.inputs.end();
        if (opt.inPlace && (standardInput || opt.inputs.empty()))
            return "--in-place needs FILEs, not standard input";
    }
    // With -i or --check the pair is let through, and settleDefaults then makes --lines win.
    if (given.lines && opt.whole && !opt.inPlace && !opt.check)
        return "--lines and --whole exclude each other";
    return {};
}

// What follows from the options given: the unit of the run, what a project
// file may still set, and the defaults that depend on the machine.
void settleDefaults(Options &opt, const Given &given) {
    // A width counts as naming the layout, since settleLayout accepts one only with modern. A
    // project file therefore can't switch such a run to classic.
    opt.layoutGiven = given.layout.has_value() || opt.capacityGiven || given.width;
    opt.widthGiven = given.width;
    // Must come before the assignments to whole below, after which it no longer shows what the
    // user typed.
    opt.wholeGiven = opt.whole || given.lines;
    // -i and --check replace and compare whole files, unless --lines asks.
    if ((opt.inPlace || opt.check) && !given.lines) opt.whole = true;
    // The modern layout takes a text of any number of statements: a whole
    // input is its unit. The classic one formats a statement per call, and
    // keeps its line by line default for the logs that hold one a line.
    if (opt.engine.layout == orvalt::Layout::kModern) opt.whole = true;
    // Comes last so that --lines overrides both defaults above: with the modern layout whole is
    // first set to true and then back to false here.
    if (given.lines) opt.whole = false;
    if (given.quiet) {
        // Applied after all options are read, so -q beats --reports in whichever order they were
        // given.
        opt.reports = Reports::kNone;
        opt.progress = false;
    }
    if (opt.inputs.empty()) opt.inputs.emplace_back("-");
    if (opt.jobs == 0) opt.jobs = system::availableCores();
}

}  // namespace

bool outputCrlf(const Options &options, std::string_view text) {
    // A classic run or an explicit --crlf or --lf settles the answer without looking at the text.
    // Otherwise the input decides: one starting "select 1;\r\n" gets CR LF even where the engine's
    // setting is LF, which serves only a text without a line end.
    if (!keepsLineEnds(options)) return asksCrlf(options);
    return orvalt::lineEndOf(text, options.engine.lineEnd) == orvalt::LineEnd::kCrLf;
}

ParseResult parseOptions(std::span<const char *const> args) {
    ParseResult result;
    Options &opt = result.options;
    // Set before the loop so that --crlf or --lf can replace the platform's default.
    opt.engine.lineEnd = system::crlfByDefault() ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
    auto fail = [&](std::string message) {
        result.action = Action::kUsageError;
        result.error = std::move(message);
        return result;
    };

    GetoptArguments argv("orvalt", args);
    const int argc = argv.argc();
    Given given;
    for (int c; (c = getopt_long(argc, argv.argv(), kShortOptions, kLongOptions, nullptr)) != -1;) {
        // Help and version end the parse at once: "--help --bogus" shows the help, while "--bogus
        // --help" is a usage error. The options returned with them have not been through the
        // settling steps.
        if (c == 'h' || c == 'V') {
            result.action = c == 'h' ? Action::kHelp : Action::kVersion;
            return result;
        }
        if (c == ':' || c == '?') return fail(getoptError(c, argv));
        if (takeFlag(c, opt, given)) continue;
        // optarg is null for an option without a value, and a string_view must not be built from
        // null.
        if (std::string e = takeValue(c, optarg != nullptr ? optarg : "", opt, given); !e.empty())
            return fail(std::move(e));
    }
    // getopt_long by default moves operands behind the options, so "a.sql -i b.sql" leaves both
    // files from optind on. A lone "-" is an operand too and arrives here as standard input.
    for (int i = optind; i < argc; ++i) opt.inputs.emplace_back(argv[i]);

    // The order matters: settleDefaults reads the layout chosen here, and it changes whole and
    // inputs, which checkExclusions must see as given.
    if (std::string e = settleLayout(opt, given); !e.empty()) return fail(std::move(e));
    if (std::string e = checkExclusions(opt, given); !e.empty()) return fail(std::move(e));
    settleDefaults(opt, given);
    return result;
}

}  // namespace orvalt::cli
