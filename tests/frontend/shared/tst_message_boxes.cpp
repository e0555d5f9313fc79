// The real message boxes: buttons and icon as asked, the answer as clicked.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "shared/services.h"

using namespace orvalt::ui;

Q_DECLARE_METATYPE(orvalt::ui::Buttons)
Q_DECLARE_METATYPE(orvalt::ui::Answer)
Q_DECLARE_METATYPE(orvalt::ui::Icon)

namespace {
using SB = QMessageBox::StandardButton;
constexpr SB kEscape = QMessageBox::NoButton;  // stands for the Escape key
}  // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT
  private slots:
    void answersAsClicked_data();
    void answersAsClicked();
};

void TestMessageBoxes::answersAsClicked_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QList<SB>>("shown");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::addColumn<SB>("press");
    QTest::addColumn<Answer>("answer");

    using B = QMessageBox;
    const QList<SB> ok{B::Ok}, okCancel{B::Ok, B::Cancel}, ari{B::Abort, B::Retry, B::Ignore},
        yesNo{B::Yes, B::No}, ync{B::Yes, B::No, B::Cancel}, rc{B::Retry, B::Cancel};
    QTest::newRow("ok, stop") << Buttons::Ok << ok << Icon::Stop << B::Critical << B::Ok
                              << Answer::Ok;
    QTest::newRow("ok, escape") << Buttons::Ok << ok << Icon::Exclamation << B::Warning << kEscape
                                << Answer::Ok;
    QTest::newRow("ok/cancel: ok")
        << Buttons::OkCancel << okCancel << Icon::Exclamation << B::Warning << B::Ok << Answer::Ok;
    QTest::newRow("ok/cancel: cancel") << Buttons::OkCancel << okCancel << Icon::Exclamation
                                       << B::Warning << B::Cancel << Answer::Cancel;
    QTest::newRow("ok/cancel: escape") << Buttons::OkCancel << okCancel << Icon::Information
                                       << B::Information << kEscape << Answer::Cancel;
    QTest::newRow("abort") << Buttons::AbortRetryIgnore << ari << Icon::Exclamation << B::Warning
                           << B::Abort << Answer::Abort;
    QTest::newRow("retry") << Buttons::AbortRetryIgnore << ari << Icon::Exclamation << B::Warning
                           << B::Retry << Answer::Retry;
    QTest::newRow("ignore") << Buttons::AbortRetryIgnore << ari << Icon::Exclamation << B::Warning
                            << B::Ignore << Answer::Ignore;
    QTest::newRow("yes") << Buttons::YesNo << yesNo << Icon::Question << B::Question << B::Yes
                         << Answer::Yes;
    QTest::newRow("no") << Buttons::YesNo << yesNo << Icon::None << B::NoIcon << B::No
                        << Answer::No;
    QTest::newRow("yes/no/cancel: cancel") << Buttons::YesNoCancel << ync << Icon::Question
                                           << B::Question << B::Cancel << Answer::Cancel;
    QTest::newRow("retry/cancel: retry")
        << Buttons::RetryCancel << rc << Icon::Stop << B::Critical << B::Retry << Answer::Retry;
}

void TestMessageBoxes::answersAsClicked() {
    QFETCH(Buttons, buttons);
    QFETCH(QList<SB>, shown);
    QFETCH(Icon, icon);
    QFETCH(QMessageBox::Icon, qtIcon);
    QFETCH(SB, press);
    QFETCH(Answer, answer);

    bool inspected = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("Disk Error"));
        QCOMPARE(box->text(), QString("Disk is full. Continue?"));
        QCOMPARE(box->icon(), qtIcon);
        QMessageBox::StandardButtons expected;
        for (SB b : shown) expected |= b;
        QCOMPARE(box->standardButtons(), expected);
        QCOMPARE(box->defaultButton(), box->button(shown.front()));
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
    guard.start(5000);
    QtMessageBoxes boxes;
    const Answer got = boxes.show(nullptr, "Disk is full. Continue?", "Disk Error", buttons, icon);
    QVERIFY(inspected);
    QCOMPARE(got, answer);
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_message_boxes.moc"
