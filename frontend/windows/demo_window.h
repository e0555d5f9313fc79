// frmDemo: ten sample statements to try the formatter on. OK puts the
// chosen statement's raw text on the clipboard; the user pastes it in the
// main window.
#pragma once

#include <QVector>

#include "demo_samples.h"
#include "window_kit.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace orvalt::ui {

struct AppContext;

class DemoWindow : public ModalWindow {
    Q_OBJECT
  public:
    explicit DemoWindow(AppContext &ctx, QWidget *parent = nullptr);

    // The statement OK would copy: that of the selected title.
    QString currentText() const { return currentText_; }

  private:
    void select(int row);
    void ok();

    AppContext &ctx_;
    QVector<DemoSample> samples_;
    QString currentText_;  // what OK copies: a member, not a hidden text box
    QLineEdit *txtSQL_;
    QListWidget *lstSQL_;
};

}  // namespace orvalt::ui
