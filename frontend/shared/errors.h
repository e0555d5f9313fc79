// The two shared routines for run-time failures.
#pragma once

#include <QString>
#include <stdexcept>

namespace orvalt::ui {

struct AppContext;

// A run-time failure travelling to the nearest guard: a guarded procedure
// catches it and reports through ReportFatalError; at the top of the program
// it gets the standard report of reportUnhandledFailure.
class RunTimeFailure : public std::runtime_error {
  public:
    RunTimeFailure(int number, const QString &description)
        : std::runtime_error(description.toStdString()), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

// Names the failed procedure in a message box, then ends the program.
[[noreturn]] void ReportFatalError(AppContext &ctx, const QString &procedure);

// What the failed file routine does next, by the user's answer.
enum class DiskAnswer {
    kRetry,   // the failing step again (OK, Retry, No)
    kSkip,    // go on with the next step (Ignore, Yes)
    kGiveUp,  // leave the routine (Cancel, Abort)
    kPassOn,  // not a file error of the table: no prompt, the failure travels on
};

// Prompts for a file error. Number 53 (file not found) ends the program.
DiskAnswer AskDiskError(AppContext &ctx, int number, const QString &path);

// The report for a failure that no guard caught: "Run-time error 'N':" and
// its description, titled "ORVALT16"; then the program ends.
[[noreturn]] void reportUnhandledFailure(AppContext &ctx, const RunTimeFailure &failure);

// The file-error number for a system error code (errno), as the table of
// AskDiskError knows them; failures it does not know get numbers outside it.
int fileErrorNumber(int systemError);

}  // namespace orvalt::ui
