// orvalt: formats SQL statements, one a line or one a file, through the same
// engine as ORVALT.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "input.h"
#include "locate_output.h"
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
    std::fprintf(stderr, "orvalt: %s\n", message.c_str());
}

int run_main(std::span<const char *const> args) {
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
            std::fputs("Try 'orvalt --help' for more information.\n", stderr);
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
    std::string message;
    std::optional<Output> out = Output::open(opt.output, message);
    if (!out) {
        error(message);
        return kExitTrouble;
    }
    guard.remove_on_interrupt(out->temporary());

    if (opt.at || opt.pg_log) {
        int status = opt.at ? show_position(opt, *out) : show_pg_log(opt, total, *out);
        if (status != kExitTrouble && !out->commit(message)) {
            error(message);
            return kExitTrouble;
        }
        return status;
    }

    RunConfig config{.capacity = opt.capacity,
                     .jobs = opt.jobs,
                     .whole = opt.whole,
                     .crlf = opt.crlf,
                     .quiet = opt.quiet};
    Progress progress(!opt.quiet && platform::is_terminal(platform::kStderr), total);
    RunResult result = run(config, opt.inputs, *out, progress);
    progress.finish();

    bool trouble = false;
    for (const std::string *e : {&result.read_error, &result.write_error}) {
        if (!e->empty()) {
            error(*e);
            trouble = true;
        }
    }
    if (!trouble && !out->commit(message)) {
        error(message);
        trouble = true;
    }
    if (trouble) return kExitTrouble;
    return result.incomplete > 0 ? kExitIncomplete : kExitOk;
}

}  // namespace
}  // namespace orvalt::cli

int main(int argc, char **argv) {
    try {
        const std::vector<std::string> args = orvalt::cli::platform::start(argc, argv);
        std::vector<const char *> pointers;
        for (const std::string &a : args) pointers.push_back(a.c_str());
        return orvalt::cli::run_main(pointers);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "orvalt: %s\n", e.what());
    } catch (...) {
        std::fputs("orvalt: unexpected failure\n", stderr);
    }
    return 2;
}
