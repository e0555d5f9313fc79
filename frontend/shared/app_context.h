// What every window and shared routine of ORVALT16 is given: the services
// they reach the outside world through, and the values the program shares.
// Passed explicitly; tests build one with fakes (tests/frontend/common).
#pragma once

#include <QString>

#include "settings.h"

class QWidget;

namespace orvalt::ui {

class MessageBoxes;
class Clipboard;
class ProgramEnd;
class SecondaryWindows;
struct PlatformServices;

// Values the start-up prepares for the rest of the run.
struct SharedValues {
    QString IniFileName = QLatin1String(kIniFileName);
    QString CrLf = QStringLiteral("\r\n");
    QString FontChecked;     // "Yes" once a screen font was chosen this run
    QString ChosenFontName;  // as the window reported it
    QString ChosenFontSize;  // text of the point size, e.g. "8.25"
    QString VersionText;     // "Version " + number, built by the intro window
};

struct AppContext {
    MessageBoxes &messages;
    Clipboard &clipboard;
    ProgramEnd &programEnd;
    // Where the other windows plug in; null until the program sets them up.
    SecondaryWindows *windows = nullptr;
    // Profile files, window list, fonts, system facts; null means the real
    // platform (see shared/host_services.h).
    PlatformServices *platform = nullptr;
    SharedValues values;
};

}  // namespace orvalt::ui
