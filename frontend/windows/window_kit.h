// Small pieces every secondary window uses: the layout unit (twips), the
// design colours and fonts, the modal window base with the keyboard rules of
// the program's windows, and the filter for output-only text boxes.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

#include "shared/design.h"
#include "shared/text_encoding.h"
#include "shared/twips.h"

class QWidget;

namespace orvalt::ui {

// The text a palette entry shows in `color`, and an opaque background.
void setTextColor(QWidget *w, const QColor &color);
void setBackground(QWidget *w, const QColor &color);

// The windows were laid out for MS Sans Serif; a wider face needs more
// lines. Grows every word-wrapped label among the direct children of
// `container` to the height its text needs, moving the controls below it
// down and growing the containers, up to the window, as far as needed.
void fitWrappedLabels(QWidget *container);

// Base of the modal windows. Escape does nothing, as none of these windows
// has a cancel button; Enter presses the default button when the window has
// one, otherwise the push button that has the focus, and nothing elsewhere.
class ModalWindow : public QDialog {
    Q_OBJECT
  public:
    explicit ModalWindow(QWidget *parent, Qt::WindowFlags flags);
    // Enter presses `button` wherever the focus is.
    void setDefaultButton(QPushButton *button) { defaultButton_ = button; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A push button made the way these windows want it: no automatic default
    // behaviour of QDialog, Enter handled by keyPressEvent above.
    QPushButton *makeButton(const QString &name, const QString &caption);

  private:
    QPointer<QPushButton> defaultButton_;
};

// Makes an output-only text box: every key that produces a character
// (Backspace and control characters included) is discarded before the box
// sees it, and so are the box's own clipboard shortcuts and context menu,
// which would reach the clipboard behind the program's back. `copy`, when
// given, runs for the copy shortcut instead.
void discardTyping(QWidget *box, std::function<void()> copy = {});

}  // namespace orvalt::ui
