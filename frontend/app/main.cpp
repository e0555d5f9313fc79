// ORVALT16: the main window, created hidden; its load step does the whole
// start-up before it is first shown.
#include <QApplication>

#include "mainwindow/main_window.h"
#include "shared/app_context.h"
#include "shared/errors.h"
#include "shared/services.h"
#include "startup.h"
#include "windows/program_icon.h"
#include "windows/standard_windows.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    // Every window of the program shows the same picture.
    app.setWindowIcon(orvalt::ui::programIcon());
    orvalt::ui::QtMessageBoxes messages;
    orvalt::ui::QtClipboard clipboard;
    orvalt::ui::ProcessEnd end;
    orvalt::ui::AppContext ctx{messages, clipboard, end, nullptr, nullptr, {}};
    auto windows = orvalt::ui::makeStandardWindows(ctx);
    ctx.windows = windows.get();

    orvalt::ui::MainWindow w(ctx);
    try {
        orvalt::ui::runLoadStep(ctx, w, orvalt::ui::commandLineText(app.arguments()));
        // The size the user left the window at, once the settings are checked.
        w.restoreSize();
    } catch (const orvalt::ui::RunTimeFailure &failure) {
        orvalt::ui::reportUnhandledFailure(ctx, failure);
    }
    orvalt::ui::showMainWindow(w);
    return app.exec();
}
