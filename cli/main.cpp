// orvalt: lays out SQL, a whole text or one statement a line, in the modern
// layout or in the classic one of ORVALT, through the library's engine.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "digest.h"
#include "input.h"
#include "locate_output.h"
#include "messages.h"
#include "options.h"
#include "output.h"
#include "pg_log.h"
#include "pipeline.h"
#include "platform.h"
#include "progress.h"

namespace orvalt::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitTrouble = 2;

void error(const std::string &message) {
    platform::write_standard_error("orvalt: " + message + "\n");
}

// Runs the pipeline into `out` and commits it; false after a failure,
// which has been reported.
bool run_into(const Options &opt, std::span<const std::string> inputs, Output *out,
              Progress &progress, Tally &tally) {
    RunResult result = run(opt, inputs, out, progress);
    tally.add(result.tally);
    bool trouble = false;
    for (const std::string *e : {&result.read_error, &result.write_error, &result.failure}) {
        if (!e->empty()) {
            progress.print("orvalt: " + *e + "\n");
            trouble = true;
        }
    }
    std::string message;
    if (!trouble && out != nullptr && !out->commit(message)) {
        progress.print("orvalt: " + message + "\n");
        trouble = true;
    }
    return !trouble;
}

int run_main(std::span<const char *const> args) {
    if (!args.empty() && std::string_view(args[0]) == "digest") return run_digest(args.subspan(1));
    ParseResult parsed = parse_options(args);
    switch (parsed.action) {
        case Action::kHelp:
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 ? kExitOk : kExitTrouble;
        case Action::kVersion:
            std::puts("orvalt " ORVALT_VERSION);
            return std::fflush(stdout) == 0 ? kExitOk : kExitTrouble;
        case Action::kUsageError:
            error(parsed.error);
            platform::write_standard_error("Try 'orvalt --help' for more information.\n");
            return kExitTrouble;
        case Action::kRun:
            break;
    }
    const Options &opt = parsed.options;

    // Check every input before writing anything, and measure them for the
    // progress bar.
    std::int64_t total = 0;
    for (const std::string &path : opt.inputs) {
        std::string message;
        std::optional<std::int64_t> size = InputFile::check(path, message);
        if (!size) {
            error(message);
            return kExitTrouble;
        }
        total = *size < 0 || total < 0 ? -1 : total + *size;
    }

    platform::InterruptGuard guard;
    Progress progress(opt.progress && platform::is_terminal(platform::kStderr), total);
    std::string message;
    if (opt.at || opt.pg_log) {
        std::optional<Output> out = Output::open(opt.output, Output::Mode::kCreate, guard, message);
        if (!out) {
            error(message);
            return kExitTrouble;
        }
        int status = opt.at ? show_position(opt, *out, progress) : show_pg_log(opt, *out, progress);
        progress.finish();
        if (status != kExitTrouble && !out->commit(message)) {
            error(message);
            return kExitTrouble;
        }
        return status;
    }

    Tally tally;
    bool ok = true;
    if (opt.check) {
        ok = run_into(opt, opt.inputs, nullptr, progress, tally);
    } else if (opt.in_place) {
        // One file at a time, each replaced when it is complete; a file that
        // fails stays as it was, and the others are still formatted.
        for (const std::string &path : opt.inputs) {
            std::optional<Output> out = Output::open(path, Output::Mode::kReplace, guard, message);
            if (!out) {
                progress.print("orvalt: " + message + "\n");
                ok = false;
                continue;
            }
            ok = run_into(opt, std::span(&path, 1), &*out, progress, tally) && ok;
        }
    } else {
        std::optional<Output> out = Output::open(opt.output, Output::Mode::kCreate, guard, message);
        if (!out) {
            error(message);
            return kExitTrouble;
        }
        ok = run_into(opt, opt.inputs, &*out, progress, tally);
    }
    progress.finish();

    // The summary, unless the run is one unit (a statement, a line or an
    // input) that needs no word: an editor's filter puts standard error into
    // the text.
    const bool noteworthy = tally.units > 1 || tally.incomplete() > 0 || tally.changed > 0;
    if (ok && opt.reports == Reports::kSummary && noteworthy)
        platform::write_standard_error(summary(tally, opt));
    else if (ok && opt.check && opt.reports == Reports::kEvery)
        platform::write_standard_error(summary(tally, opt));
    if (!ok) return kExitTrouble;
    if (opt.check) return tally.changed > 0 ? kExitIncomplete : kExitOk;
    return tally.incomplete() > 0 ? kExitIncomplete : kExitOk;
}

}  // namespace
}  // namespace orvalt::cli

int main(int argc, char **argv) {
    namespace platform = orvalt::cli::platform;
    try {
        // Before anything is opened, so that no file takes the place of a
        // closed standard descriptor.
        const std::vector<std::string> args = platform::start(argc, argv);
        std::vector<const char *> pointers;
        for (const std::string &a : args) pointers.push_back(a.c_str());
        return orvalt::cli::run_main(pointers);
    } catch (const std::exception &e) {
        platform::write_standard_error(std::string("orvalt: ") + e.what() + "\n");
    } catch (...) {
        platform::write_standard_error("orvalt: unexpected failure\n");
    }
    return 2;
}
