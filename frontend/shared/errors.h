// The two shared routines for run-time failures.
#pragma once

#include <QString>

namespace orvalt::ui {

struct AppContext;

// Names the failed procedure in a message box, then ends the program.
[[noreturn]] void ReportFatalError(AppContext &ctx, const QString &procedure);

// Prompts for a file error; returns 0 retry, 1 skip, 2 give up, 3 not a
// file error. Number 53 (file not found) ends the program.
int AskDiskError(AppContext &ctx, int number, const QString &path);

}  // namespace orvalt::ui
