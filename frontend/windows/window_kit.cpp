/*
 * Gives the secondary windows their common dialog base with its key handling, and helpers that
 * colour widgets, stretch labels and block typing in output boxes. The helpers change widgets that
 * already exist, so fitWrappedLabels needs texts, fonts and widths settled beforehand. Growth
 * starts at a label and climbs through its containers to the window. A key press meets
 * discardTyping's filter before the box does; one the box ignores can travel up to
 * ModalWindow::keyPressEvent.
 */
#include "window_kit.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>

#include "program_icon.h"

// Resources live in a static library: their registration must be pulled in
// by name, or the linker drops it. Q_INIT_RESOURCE must be used outside any
// namespace.
static void initWindowResources() {
    Q_INIT_RESOURCE(windows);
}

namespace orvalt::ui {

QIcon programIcon() {
    // The static runs the registration once, on the first call, and before the resource path below
    // is looked up.
    static const bool kRegistered = (initWindowResources(), true);
    Q_UNUSED(kRegistered);
    return QIcon(QStringLiteral(":/orvalt16/orvalt16.ico"));
}

void setTextColor(QWidget *w, const QColor &color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

void setBackground(QWidget *w, const QColor &color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

ModalWindow::ModalWindow(QWidget *parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    setModal(true);
    setWindowIcon(programIcon());
}

QPushButton *ModalWindow::makeButton(const QString &name, const QString &caption) {
    auto *button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

void ModalWindow::keyPressEvent(QKeyEvent *event) {
    // Enter on the numeric keypad arrives with KeypadModifier set, so that flag must not count as
    // a modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->key() == Qt::Key_Escape && plain) {
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        event->accept();
        QAbstractButton *target = defaultButton_.data();
        if (!target) target = qobject_cast<QPushButton *>(focusWidget());
        if (target && target->isVisible() && target->isEnabled()) target->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace {

// Room for `delta` more pixels at the bottom of `w`: the controls below it
// move down, and its container grows when they no longer fit.
void growDown(QWidget *w, int delta) {
    if (delta <= 0) return;
    if (w->isWindow()) {
        const QSize size(w->width(), w->height() + delta);
        // A window of fixed size would ignore resize, so its limits have to move along with it.
        if (w->minimumSize() == w->maximumSize())
            w->setFixedSize(size);
        else
            w->resize(size);
        return;
    }
    QWidget *parent = w->parentWidget();
    // Taken before the resize: siblings starting at or below this edge move, those beside the
    // widget stay.
    const int oldBottom = w->y() + w->height();
    w->resize(w->width(), w->height() + delta);
    int bottom = 0;
    for (QWidget *sibling : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (sibling != w && sibling->y() >= oldBottom)
            sibling->move(sibling->x(), sibling->y() + delta);
        // isHidden rather than isVisible, which is false for all children until the window is
        // shown. Hidden siblings still move but claim no room.
        if (!sibling->isHidden() || sibling == w)
            bottom = qMax(bottom, sibling->y() + sibling->height());
    }
    constexpr int kMargin = 4;
    // With a parent 50 high and a lowest control now ending at 57, this passes 57 + 4 - 50 = 11;
    // zero or less ends the climb.
    growDown(parent, bottom + kMargin - parent->height());
}

class TypingDiscarder final : public QObject {
  public:
    TypingDiscarder(QObject *parent, std::function<void()> copy)
        : QObject(parent), copy_(std::move(copy)) {}

  protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        // Tab carries a text too, so it must pass here before the last test would drop it and trap
        // the focus.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) return false;
        if (key->matches(QKeySequence::Copy)) {
            if (copy_) copy_();
            return true;
        }
        // Tested by shortcut because variants such as Shift+Insert carry no text and would pass
        // the last test.
        if (key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste)) return true;
        return !key->text().isEmpty();
    }

  private:
    std::function<void()> copy_;
};

}  // namespace

void fitWrappedLabels(QWidget *container) {
    QList<QLabel *> labels;
    for (QLabel *label : container->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (label->wordWrap()) labels << label;
    std::sort(labels.begin(), labels.end(),
              [](const QLabel *a, const QLabel *b) { return a->y() < b->y(); });
    for (QLabel *label : labels)
        growDown(label, label->heightForWidth(label->width()) - label->height());
}

void discardTyping(QWidget *box, std::function<void()> copy) {
    if (auto *line = qobject_cast<QLineEdit *>(box)) line->setReadOnly(true);
    if (auto *text = qobject_cast<QPlainTextEdit *>(box)) {
        text->setReadOnly(true);
        text->setTabChangesFocus(true);
        // Must follow setReadOnly, which resets these flags and leaves out selection by keyboard.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    box->setContextMenuPolicy(Qt::NoContextMenu);
    // The box owns the filter, so whatever `copy` captures must stay valid as long as the box
    // lives.
    box->installEventFilter(new TypingDiscarder(box, std::move(copy)));
}

}  // namespace orvalt::ui
