// frmMain: placeholder until the main window lands. The real class keeps
// this constructor; its controls carry their names as objectName.
#pragma once

#include <QMainWindow>

namespace orvalt::ui {

struct AppContext;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppContext &ctx, QWidget *parent = nullptr);

private:
    AppContext &ctx_;
};

}  // namespace orvalt::ui
