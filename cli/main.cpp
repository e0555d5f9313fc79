// orvalt: formats SQL statements, one a line or one a file, through the same
// engine as ORVALT.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "input.h"
#include "locate_output.h"
#include "options.h"
#include "output.h"
#include "pg_log.h"
#include "pipeline.h"
#include "progress.h"

namespace orvalt::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitTrouble = 2;

void error(const std::string &message) {
    std::fprintf(stderr, "orvalt: %s\n", message.c_str());
}

// Removes the temporary output file when the run is interrupted, so that
// Ctrl-C leaves no half-written file beside the real one. Must be created
// before any other thread and before the file, so that the signals are
// blocked everywhere by the time there is something to remove.
class InterruptGuard {
  public:
    InterruptGuard() {
        sigemptyset(&signals_);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
        pthread_sigmask(SIG_BLOCK, &signals_, &saved_);
        thread_ = std::thread([this] { wait(); });
    }
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;
    ~InterruptGuard() {
        stopping_.store(true);
        pthread_kill(thread_.native_handle(), SIGTERM);
        thread_.join();
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }

    void remove_on_interrupt(std::string path) {
        std::lock_guard lock(mutex_);
        path_ = std::move(path);
    }

  private:
    void wait() {
        int sig = 0;
        if (sigwait(&signals_, &sig) != 0 || stopping_.load()) return;
        {
            std::lock_guard lock(mutex_);
            if (!path_.empty()) ::unlink(path_.c_str());
        }
        // Die of the signal, as if it had not been caught.
        ::signal(sig, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, sig);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(sig);
    }

    sigset_t signals_{};
    sigset_t saved_{};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::string path_;
    std::thread thread_;
};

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

    InterruptGuard guard;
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
    Progress progress(!opt.quiet && ::isatty(STDERR_FILENO) == 1, total);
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
        return orvalt::cli::run_main(std::span<const char *const>(
            argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "orvalt: %s\n", e.what());
    } catch (...) {
        std::fputs("orvalt: unexpected failure\n", stderr);
    }
    return 2;
}
