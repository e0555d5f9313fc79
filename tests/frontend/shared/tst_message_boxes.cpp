// The real message boxes: buttons and icon as asked, the answer as clicked.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "shared/services.h"

using namespace orvalt::ui;

// These enums are columns of the table below, and QTest handles columns by meta type.
Q_DECLARE_METATYPE(orvalt::ui::Buttons)
Q_DECLARE_METATYPE(orvalt::ui::Answer)
Q_DECLARE_METATYPE(orvalt::ui::Icon)

namespace {
using SB = QMessageBox::StandardButton;
// NoButton is not a button any box can show, so it cannot be mistaken for a real one in the
// `press` column.
constexpr SB kEscape = QMessageBox::NoButton;  // stands for the Escape key
}  // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT
  private slots:
    void answersAsClicked_data();
    void answersAsClicked();
};

// Each row gives the buttons and icon asked for, what Qt should then show, the button to press and
// the answer that must come back.
void TestMessageBoxes::answersAsClicked_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QList<SB>>("shown");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::addColumn<SB>("press");
    QTest::addColumn<Answer>("answer");

    using B = QMessageBox;
    // The order counts: the first button of each list is also the one expected to be the default.
    const QList<SB> ok{B::Ok}, okCancel{B::Ok, B::Cancel}, ari{B::Abort, B::Retry, B::Ignore},
        yesNo{B::Yes, B::No}, ync{B::Yes, B::No, B::Cancel}, rc{B::Retry, B::Cancel};
    QTest::newRow("ok, stop") << Buttons::kOk << ok << Icon::kStop << B::Critical << B::Ok
                              << Answer::kOk;
    // With Ok as the only button, Escape has nothing to cancel and gives the same answer as a
    // click on Ok.
    QTest::newRow("ok, escape") << Buttons::kOk << ok << Icon::kExclamation << B::Warning << kEscape
                                << Answer::kOk;
    QTest::newRow("ok/cancel: ok") << Buttons::kOkCancel << okCancel << Icon::kExclamation
                                   << B::Warning << B::Ok << Answer::kOk;
    QTest::newRow("ok/cancel: cancel") << Buttons::kOkCancel << okCancel << Icon::kExclamation
                                       << B::Warning << B::Cancel << Answer::kCancel;
    // Where there is a Cancel button, Escape answers as Cancel does, although Ok is the default.
    QTest::newRow("ok/cancel: escape") << Buttons::kOkCancel << okCancel << Icon::kInformation
                                       << B::Information << kEscape << Answer::kCancel;
    QTest::newRow("abort") << Buttons::kAbortRetryIgnore << ari << Icon::kExclamation << B::Warning
                           << B::Abort << Answer::kAbort;
    QTest::newRow("retry") << Buttons::kAbortRetryIgnore << ari << Icon::kExclamation << B::Warning
                           << B::Retry << Answer::kRetry;
    QTest::newRow("ignore") << Buttons::kAbortRetryIgnore << ari << Icon::kExclamation << B::Warning
                            << B::Ignore << Answer::kIgnore;
    QTest::newRow("yes") << Buttons::kYesNo << yesNo << Icon::kQuestion << B::Question << B::Yes
                         << Answer::kYes;
    QTest::newRow("no") << Buttons::kYesNo << yesNo << Icon::kNone << B::NoIcon << B::No
                        << Answer::kNo;
    QTest::newRow("yes/no/cancel: cancel") << Buttons::kYesNoCancel << ync << Icon::kQuestion
                                           << B::Question << B::Cancel << Answer::kCancel;
    QTest::newRow("retry/cancel: retry")
        << Buttons::kRetryCancel << rc << Icon::kStop << B::Critical << B::Retry << Answer::kRetry;
}

void TestMessageBoxes::answersAsClicked() {
    QFETCH(Buttons, buttons);
    QFETCH(QList<SB>, shown);
    QFETCH(Icon, icon);
    QFETCH(QMessageBox::Icon, qtIcon);
    QFETCH(SB, press);
    QFETCH(Answer, answer);

    bool inspected = false;
    // show() does not return until the box is closed, so the inspection and the press are queued
    // beforehand. The zero timer fires inside the box's own event loop, when the box is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Disk Error"));
        QCOMPARE(box->text(), QString("Disk is full. Continue?"));
        QCOMPARE(box->icon(), qtIcon);
        QMessageBox::StandardButtons expected;
        for (SB b : shown) expected |= b;
        // Compares the whole set of flags, so a button too many fails as well as one missing.
        QCOMPARE(box->standardButtons(), expected);
        QCOMPARE(box->defaultButton(), box->button(shown.front()));
        // Set only after the checks above: a failing QVERIFY or QCOMPARE returns from the lambda
        // alone, with the box still open and nothing pressed.
        inspected = true;
        if (press == kEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->button(press)->click();
    });
    // A box left open would hang the test: close whatever is still there.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *w = QApplication::activeModalWidget()) w->close();
    });
    // Five seconds is far longer than the queued press needs, so in a good run the guard does not
    // fire before the box has closed.
    guard.start(5000);
    QtMessageBoxes boxes;
    const Answer got = boxes.show(nullptr, "Disk is full. Continue?", "Disk Error", buttons, icon);
    // Without this, a box that closed before the lambda had run to its end could still give the
    // expected answer.
    QVERIFY(inspected);
    QCOMPARE(got, answer);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
