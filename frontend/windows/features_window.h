// frmInfo: what the program is for, a warning about its settings files, the
// way to the FAQ, and the choice to go on or to end. Its check box stops the
// window from appearing at later start-ups.
#pragma once

#include <functional>

#include "window_kit.h"

class QCheckBox;

namespace orvalt::ui {

struct AppContext;

class FeaturesWindow : public ModalWindow {
    Q_OBJECT
  public:
    // `storeNoDisplay` stores the tick; by default it writes "NO" to key
    // "Display" of section "Warning" in the settings file.
    explicit FeaturesWindow(AppContext &ctx, QWidget *parent = nullptr,
                            std::function<void()> storeNoDisplay = {});

    void done(int result) override;

  protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

  private:
    AppContext &ctx_;
    std::function<void()> storeNoDisplay_;
    QCheckBox *chkDisplay_;
    QPushButton *cmdContinue_;
};

}  // namespace orvalt::ui
