// The start-up of ORVALT16: the main window's load step and the test that
// keeps a second copy of the program from running beside the first.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace orvalt::ui {

struct AppContext;

// The title by which copies of the program find each other, and the one of
// the 32-bit edition, which must not run beside it either.
inline constexpr char kMainTitle[] = "16 bit Orvalt.";
inline constexpr char kOtherEditionTitle[] = "32 bit Orvalt.";

// How many top-level windows have a caption that, upper-cased, equals
// `upperTitle` (which the caller gives upper-cased already).
int CountWindowsTitled(AppContext &ctx, const QString &upperTitle);

// Returns when this is the only copy; otherwise tells the user and ends the
// program. The program's own main window must already carry its title.
void refuseSecondCopy(AppContext &ctx);

// The signed settings file installed with the program, which a user without
// a settings file of their own starts with.
QString defaultSettingsPath();

// Everything that happens before the main window is first shown: centring,
// the shared values, the title, and on the interactive path (an empty
// command line) the intro window, the single-instance test, the screen font
// and the features window; the settings check on every path. Before it a
// user without a settings file gets a copy of `defaultSettings`, and what an
// interrupted save left behind is put in place or removed.
void runLoadStep(AppContext &ctx, QWidget &mainWindow, const QString &commandLine,
                 const QString &defaultSettings = defaultSettingsPath());

// Shows the main window with the focus on cmdFormat.
void showMainWindow(QWidget &mainWindow);

// The text after the program name on the command line.
QString commandLineText(const QStringList &arguments);

}  // namespace orvalt::ui
