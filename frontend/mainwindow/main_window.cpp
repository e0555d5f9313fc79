#include "main_window.h"

#include <QPlainTextEdit>

#include "app_context.h"

namespace orvalt::ui {

MainWindow::MainWindow(AppContext &ctx, QWidget *parent) : QMainWindow(parent), ctx_(ctx) {
    auto *out = new QPlainTextEdit(this);
    out->setObjectName("txtOut");
    setCentralWidget(out);
}

}  // namespace orvalt::ui
