// The real message boxes, clipboard and program end.
#include "services.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>

namespace orvalt::ui {

namespace {

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
        case Icon::kNone:
            return QMessageBox::NoIcon;
        case Icon::kStop:
            return QMessageBox::Critical;
        case Icon::kExclamation:
            return QMessageBox::Warning;
        case Icon::kInformation:
            return QMessageBox::Information;
        case Icon::kQuestion:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The buttons in the order they are shown; the first is the default one.
QList<QMessageBox::StandardButton> qtButtons(Buttons buttons) {
    using B = QMessageBox;
    switch (buttons) {
        case Buttons::kOk:
            return {B::Ok};
        case Buttons::kOkCancel:
            return {B::Ok, B::Cancel};
        case Buttons::kAbortRetryIgnore:
            return {B::Abort, B::Retry, B::Ignore};
        case Buttons::kYesNo:
            return {B::Yes, B::No};
        case Buttons::kYesNoCancel:
            return {B::Yes, B::No, B::Cancel};
        case Buttons::kRetryCancel:
            return {B::Retry, B::Cancel};
    }
    return {B::Ok};
}

Answer answerFor(QMessageBox::StandardButton b) {
    switch (b) {
        case QMessageBox::Ok:
            return Answer::kOk;
        case QMessageBox::Cancel:
            return Answer::kCancel;
        case QMessageBox::Abort:
            return Answer::kAbort;
        case QMessageBox::Retry:
            return Answer::kRetry;
        case QMessageBox::Ignore:
            return Answer::kIgnore;
        case QMessageBox::Yes:
            return Answer::kYes;
        case QMessageBox::No:
            return Answer::kNo;
        default:
            return Answer::kCancel;
    }
}

}  // namespace

Answer QtMessageBoxes::show(QWidget *parent, const QString &text, const QString &title,
                            Buttons buttons, Icon icon) {
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(qtIcon(icon));
    const auto order = qtButtons(buttons);
    QMessageBox::StandardButtons set;
    for (auto b : order) set |= b;
    box.setStandardButtons(set);
    box.setDefaultButton(order.front());
    // Escape (or the close box) answers like Cancel where there is one and
    // like the only button of a one-button box; otherwise it does nothing.
    if (set.testFlag(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (order.size() == 1)
        box.setEscapeButton(order.front());
    else if (set.testFlag(QMessageBox::No))
        box.setEscapeButton(QMessageBox::No);
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    if (!clicked) return answerFor(order.back());
    return answerFor(box.standardButton(clicked));
}

QString QtClipboard::text() const {
    return QGuiApplication::clipboard()->text();
}
void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear();
}
void QtClipboard::setText(const QString &text) {
    QGuiApplication::clipboard()->setText(text);
}

void ProcessEnd::endNow(ExitStatus status) {
    // No further code of the program runs: no destructors, no event loop.
    // The windows go away with the process.
    std::fflush(nullptr);
    std::_Exit(status == ExitStatus::kSuccess ? EXIT_SUCCESS : EXIT_FAILURE);
}

}  // namespace orvalt::ui
