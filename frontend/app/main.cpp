// Placeholder start: straight into the main window.
#include <QApplication>

#include "app_context.h"
#include "main_window.h"
#include "services.h"
#include "standard_windows.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    orvalt::ui::QtMessageBoxes messages;
    orvalt::ui::QtClipboard clipboard;
    orvalt::ui::ProcessEnd end;
    orvalt::ui::AppContext ctx{messages, clipboard, end};
    auto windows = orvalt::ui::makeStandardWindows(ctx);
    ctx.windows = windows.get();
    orvalt::ui::MainWindow w(ctx);
    w.show();
    return app.exec();
}
