// orvalt: lays out SQL, a whole text or one statement a line, in the modern
// layout or in the classic one of ORVALT, through the library's engine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff.h"
#include "digest.h"
#include "exit_status.h"
#include "in_place.h"
#include "input.h"
#if ORVALT_HAVE_LSP
#include "lsp/server.h"
#endif
#include "locate_output.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "pg_log.h"
#include "pipeline.h"
#include "progress.h"
#include "project_file.h"
#include "system.h"
#include "visible.h"
#include "walk.h"

namespace orvalt::cli {
namespace {

// A message names files and arguments as given: shown visibly.
void error(const std::string &message) {
    system::writeStandardError(visible("orvalt: " + message + "\n"));
}

// Runs the pipeline into `out` and commits it; false after a failure,
// which has been reported.
bool runInto(const Options &opt, std::span<const std::string> inputs, Output *out,
             Progress &progress, Tally &tally, bool commit = true) {
    RunResult result = run(opt, inputs, out, progress);
    tally.add(result.tally);
    bool trouble = false;
    for (const std::string *e : {&result.readError, &result.writeError, &result.failure}) {
        if (!e->empty()) {
            progress.print("orvalt: " + *e + "\n");
            trouble = true;
        }
    }
    // A file is replaced only by a text that holds every statement of it
    // formatted (or left as it was for a kind that is not formatted); an
    // output is written only when no byte of the input was lost (cut).
    if (!trouble && out != nullptr && opt.inPlace && result.tally.unfinished() > 0) {
        progress.print("orvalt: " + inputs.front() +
                       ": left as it was: not every statement in it was formatted completely\n");
        return true;
    }
    if (!trouble && out != nullptr && !opt.inPlace && result.tally.cut > 0 &&
        !out->isStandardOutput()) {
        progress.print("orvalt: " + opt.output +
                       ": not written: " + std::to_string(result.tally.cut) +
                       (result.tally.cut == 1 ? " statement was" : " statements were") +
                       " cut at the capacity\n");
        return true;
    }
    std::string message;
    if (!trouble && commit && out != nullptr && !out->commit(message)) {
        progress.print("orvalt: " + message + "\n");
        trouble = true;
    }
    return !trouble;
}

// The commands that are not a formatting run: `orvalt lsp` and `orvalt
// digest`. Their exit status, or nothing when `args` asks for neither.
std::optional<int> runCommand(std::span<const char *const> args) {
    if (args.empty()) return std::nullopt;
#if ORVALT_HAVE_LSP
    if (std::string_view(args[0]) == "lsp") {
        if (args.size() > 1) {
            error("lsp takes no arguments: its client sends what it needs");
            return kExitTrouble;
        }
        return lsp::serve();
    }
#endif
    if (std::string_view(args[0]) == "digest") return runDigest(args.subspan(1));
    return std::nullopt;
}

// Answers --help, --version and a usage error; nothing for a run.
std::optional<int> answer(const ParseResult &parsed) {
    switch (parsed.action) {
        case Action::kHelp:
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitTrouble;
        case Action::kVersion:
            std::puts("orvalt " ORVALT_VERSION);
            return std::fflush(stdout) == 0 ? kExitOk : kExitTrouble;
        case Action::kUsageError:
            error(parsed.error);
            system::writeStandardError("Try 'orvalt --help' for more information.\n");
            return kExitTrouble;
        case Action::kRun:
            break;
    }
    return std::nullopt;
}

// Each input with what its project file sets, in runs of neighbours that
// share it; folders are first walked for what -i, --check and --diff look
// at. False after a failure, which has been reported.
bool groupInputs(Options &opt, std::vector<InputGroup> &groups) {
    std::string message;
    if ((opt.inPlace || opt.check || opt.diff) && !expandFolders(opt.inputs, message)) {
        error(message);
        return false;
    }
    if (!groupByProject(opt, groups, message)) {
        error(message);
        return false;
    }
    return true;
}

int diffGroups(const std::vector<InputGroup> &groups) {
    int status = kExitOk;
    for (const InputGroup &g : groups) {
        Options o = g.options;
        o.inputs = g.inputs;
        status = std::max(status, runDiff(o));
    }
    return status;
}

// The inputs that can be read, measured for the progress bar.
struct Measured {
    std::vector<std::string> readable;
    bool unreadable = false;
    std::int64_t total = 0;  // bytes; -1 when one of them has no size
};

// Checks every input before anything is written. Each file stands on its
// own: one that cannot be read is reported and left out.
Measured measure(const Options &opt) {
    Measured m;
    for (const std::string &path : opt.inputs) {
        std::string message;
        std::optional<std::int64_t> size = InputFile::check(path, message);
        if (!size) {
            error(message);
            m.unreadable = true;
            continue;
        }
        m.readable.push_back(path);
        m.total = *size < 0 || m.total < 0 ? -1 : m.total + *size;
    }
    return m;
}

// --at and --pg-log: the statements with their positions marked.
int showStatements(const Options &opt, system::TemporaryNames &names, Progress &progress) {
    std::string message;
    std::optional<Output> out = Output::open(opt.output, Output::Mode::kCreate, names, message);
    if (!out) {
        error(message);
        return kExitTrouble;
    }
    int status = opt.at ? showPosition(opt, *out, progress) : showPgLog(opt, *out, progress);
    progress.finish();
    if (status != kExitTrouble && !out->commit(message)) {
        error(message);
        return kExitTrouble;
    }
    return status;
}

// Formats every group: checked, replaced in place or written to the one
// output. False after a failure, which has been reported.
bool formatGroups(const Options &opt, const std::vector<InputGroup> &groups,
                  system::TemporaryNames &names, Progress &progress, Tally &tally) {
    bool ok = true;
    if (opt.check) {
        for (const InputGroup &g : groups)
            ok = runInto(g.options, g.inputs, nullptr, progress, tally) && ok;
        return ok;
    }
    if (opt.inPlace) {
        // Side by side, each replaced when it is complete; a file that fails
        // or is not formatted completely stays as it was, and the others are
        // still formatted.
        for (const InputGroup &g : groups)
            ok = formatInPlace(g.options, g.inputs, names, progress, tally) && ok;
        return ok;
    }
    std::string message;
    std::optional<Output> out = Output::open(opt.output, Output::Mode::kCreate, names, message);
    if (!out) {
        error(message);
        return false;
    }
    // On a terminal the text is shown, and its controls with it: an ESC of
    // a statement would act on the terminal. A file or a pipe gets every
    // byte.
    if ((opt.output.empty() || opt.output == "-") && !opt.raw &&
        system::isTerminal(system::kStdout))
        out->showVisibly();
    for (std::size_t i = 0; i < groups.size() && ok; ++i)
        ok = runInto(groups[i].options, groups[i].inputs, &*out, progress, tally,
                     i + 1 == groups.size());
    return ok;
}

// The summary line and the exit status of a formatting run.
int finishRun(const Options &opt, const Tally &tally, bool ok, bool unreadable) {
    // No summary when the run is one unit (a statement, a line or an input)
    // that needs no word: an editor's filter puts standard error into the
    // text.
    const bool noteworthy = tally.units > 1 || tally.incomplete() > 0 || tally.changed > 0;
    if (ok && opt.reports == Reports::kSummary && noteworthy)
        system::writeStandardError(summary(tally, opt));
    else if (ok && opt.check && opt.reports == Reports::kEvery)
        system::writeStandardError(summary(tally, opt));
    if (!ok || unreadable) return kExitTrouble;
    if (opt.check) return tally.changed > 0 ? kExitIncomplete : kExitOk;
    return tally.incomplete() > 0 ? kExitIncomplete : kExitOk;
}

int runMain(std::span<const char *const> args) {
    if (std::optional<int> status = runCommand(args)) return *status;
    ParseResult parsed = parseOptions(args);
    if (std::optional<int> status = answer(parsed)) return *status;
    Options &opt = parsed.options;
    std::vector<InputGroup> groups;
    if (!groupInputs(opt, groups)) return kExitTrouble;
    if (opt.diff) return diffGroups(groups);

    // A file that cannot be read leaves the others to be formatted, but -o
    // writes one output of them all, which then stays as it was, and --at
    // and --pg-log show what they read, all of it or nothing.
    const Measured measured = measure(opt);
    const bool oneOutput = !opt.inPlace && !opt.check && !opt.output.empty() && opt.output != "-";
    if (measured.unreadable && (measured.readable.empty() || oneOutput || opt.at || opt.pgLog))
        return kExitTrouble;
    if (measured.unreadable) {
        Options kept = opt;
        kept.inputs = measured.readable;
        groups.clear();
        if (std::string message; !groupByProject(kept, groups, message)) {
            error(message);
            return kExitTrouble;
        }
    }

    system::InterruptGuard guard;
    Progress progress(opt.progress && system::isTerminal(system::kStderr), measured.total);
    if (opt.at || opt.pgLog) return showStatements(opt, guard, progress);
    Tally tally;
    const bool ok = formatGroups(opt, groups, guard, progress, tally);
    progress.finish();
    return finishRun(opt, tally, ok, measured.unreadable);
}

}  // namespace
}  // namespace orvalt::cli

int main(int argc, char **argv) {
    namespace system = orvalt::cli::system;
    try {
        // Before anything is opened, so that no file takes the place of a
        // closed standard descriptor.
        const std::vector<std::string> args = system::start(argc, argv);
        std::vector<const char *> pointers;
        for (const std::string &a : args) pointers.push_back(a.c_str());
        return orvalt::cli::runMain(pointers);
    } catch (const std::exception &e) {
        system::writeStandardError(orvalt::cli::visible(std::string("orvalt: ") + e.what() + "\n"));
    } catch (...) {
        system::writeStandardError("orvalt: unexpected failure\n");
    }
    return orvalt::cli::kExitTrouble;
}
