// frmH: the program's online help. A column of six topic captions; a click
// on one fills the read-only text box below with its text. Copy puts the
// selected part of the text on the clipboard.
#pragma once

#include <QLabel>
#include <QVector>

#include "window_kit.h"

class QPlainTextEdit;

namespace orvalt::ui {

struct AppContext;

// A topic caption: green text that reads as a link and reports a click.
class TopicLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};

class HelpWindow : public ModalWindow {
    Q_OBJECT
  public:
    explicit HelpWindow(AppContext &ctx, QWidget *parent = nullptr);

    // The topic selector; read when the window is shown. 1 is the topic
    // list, the only one there is.
    void setTopic(int topic) { topic_ = topic; }

    // Shows topic `index` (0 to 5) in the text box, replacing its text.
    void showTopic(int index);
    // Puts the selected help text on the clipboard; nothing when none.
    void copySelection();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    AppContext &ctx_;
    int topic_ = 0;
    QVector<TopicLabel *> topics_;
    QPushButton *cmdOK_;
    QPushButton *cmdCopy_;
    QPlainTextEdit *txtHelp_;
};

}  // namespace orvalt::ui
