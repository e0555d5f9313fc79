// frmInfo: its Windows-1252 texts, the tick stored on Continue or Close and
// not on End, the FAQ button, the focus on Continue, and the keyboard order.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "shared/settings.h"
#include "window_test_support.h"
#include "windows/features_window.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

// Checks the information window through its labels, its buttons and the function it calls to store
// the tick. The closing and keyboard tests pass a counter as that function, so they see how often
// it runs without writing anything, while tickReachesTheSettingsFile() leaves it out and reads the
// value back from the real file. Ending the program is observed through the context, which counts
// the ends and lets ProgramEnded reach the test.
class TstFeaturesWindow : public QObject {
    Q_OBJECT

  private slots:
    void windows1252_data();
    void windows1252();
    void textsShowTheTypographicApostrophe();
    void closing_data();
    void closing();
    void endStoresNothing();
    void tickReachesTheSettingsFile_data();
    void tickReachesTheSettingsFile();
    void faqOpensHelpOnTopicOne();
    void focusAndKeyboardOrder();
};

// Windows-1252 differs from Latin-1 in the bytes 0x80 to 0x9F: 0x92 becomes U+2019, while 0xE9
// keeps its value as U+00E9. The hex escapes are greedy, so a letter from a to f straight after
// one would be read as part of the byte; here a t, a space or the end stops them.
void TstFeaturesWindow::windows1252_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << QByteArray("can\x92t") << QString::fromUtf8("can\u2019t");
    QTest::newRow("euro and dashes")
        << QByteArray("\x80 \x96 \x97") << QString::fromUtf8("\u20ac \u2013 \u2014");
    QTest::newRow("Latin-1 above 0xA0") << QByteArray("caf\xe9") << QString::fromUtf8("caf\u00e9");
    QTest::newRow("unassigned code stays") << QByteArray("\x81") << QString(QChar(0x81));
    QTest::newRow("ASCII") << QByteArray("DO NOT modify") << QString("DO NOT modify");
}

void TstFeaturesWindow::windows1252() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // QByteArray keeps a NUL after its data, so constData() can serve as a C string.
    QCOMPARE(fromWindows1252(bytes.constData()), text);
}

void TstFeaturesWindow::textsShowTheTypographicApostrophe() {
    TestContext t;
    // The window is never shown here; its labels must have their texts as soon as it is
    // constructed.
    FeaturesWindow w(t.ctx, nullptr, [] {});
    const QString label1 = w.findChild<QLabel *>("Label1")->text();
    const QString label4 = w.findChild<QLabel *>("Label4")->text();
    QVERIFY(
        label1.endsWith(QString::fromUtf8("frustrating ...and can\u2019t be avoided. Until now!")));
    QVERIFY(label4.contains(QString::fromUtf8("back end, it doesn\u2019t matter.")));
    QVERIFY(w.findChild<QLabel *>("Label8")->text().startsWith("(2) ORVALT extensively uses"));
    QCOMPARE(w.findChild<QCheckBox *>("chkDisplay")->text(),
             QString("Do not display this form again"));
    QVERIFY(!w.findChild<QCheckBox *>("chkDisplay")->isChecked());
}

// The four rows combine both states of the box with both ways of closing, because the tick must
// decide and not the way out.
void TstFeaturesWindow::closing_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("byContinue");
    QTest::newRow("tick, Continue") << true << true;
    QTest::newRow("tick, Close") << true << false;
    QTest::newRow("clear, Continue") << false << true;
    QTest::newRow("clear, Close") << false << false;
}

void TstFeaturesWindow::closing() {
    QFETCH(bool, ticked);
    QFETCH(bool, byContinue);
    TestContext t;
    // Declared before the window, so the counter outlives it and the reference in the callback
    // stays valid even during its destruction.
    int stored = 0;
    FeaturesWindow w(t.ctx, nullptr, [&] { ++stored; });
    QVERIFY(showActive(&w));
    if (ticked) QTest::mouseClick(w.findChild<QCheckBox *>("chkDisplay"), Qt::LeftButton);
    QTest::keyClick(&w, Qt::Key_Escape);  // closes nothing
    QVERIFY(w.isVisible());
    if (byContinue)
        QTest::mouseClick(w.findChild<QPushButton *>("cmdContinue"), Qt::LeftButton);
    else
        w.close();
    QVERIFY(!w.isVisible());
    // One call for a ticked box, not one for the button and another for the close that follows. A
    // clear box makes no call, so the stored setting is left as it was.
    QCOMPARE(stored, ticked ? 1 : 0);
    QCOMPARE(t.end.ends, 0);
}

void TstFeaturesWindow::endStoresNothing() {
    TestContext t;
    int stored = 0;
    {
        FeaturesWindow w(t.ctx, nullptr, [&] { ++stored; });
        QVERIFY(showActive(&w));
        w.findChild<QCheckBox *>("chkDisplay")->setChecked(true);
        // click() runs the connected slot directly, so the exception travels straight back to the
        // macro that expects it.
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, w.findChild<QPushButton *>("cmdEnd")->click());
        QCOMPARE(t.end.ends, 1);
    }
    // Checked after the block has destroyed the window, so a store made during destruction would
    // be counted too.
    QCOMPARE(stored, 0);
}

// The box says not to display while the key says whether to display, so the sense is reversed: a
// tick gives NO.
void TstFeaturesWindow::tickReachesTheSettingsFile_data() {
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ticked") << true << "NO";
    QTest::newRow("clear") << false << "YES";
}

// The real write: "NO" lands in the signed settings file, which still
// passes its integrity check afterwards.
void TstFeaturesWindow::tickReachesTheSettingsFile() {
    QFETCH(bool, ticked);
    QFETCH(QString, expected);
    TestContext t;
    // The font was chosen earlier in the run: its message is not this test's.
    t.ctx.values.FontChecked = "Yes";
    t.ctx.values.ChosenFontName = "DejaVu Sans";
    t.ctx.values.ChosenFontSize = "8";
    SettingsFile settings;
    // Starting from YES separates the rows: NO can only come from a write, and YES shows that a
    // clear box changed nothing.
    settings.write(t.ctx, "[Warning]\r\nDisplay=YES\r\n");
    {
        // Without a third argument the window uses its own way of storing, which is what this test
        // is about.
        FeaturesWindow w(t.ctx);
        QVERIFY(showActive(&w));
        w.findChild<QCheckBox *>("chkDisplay")->setChecked(ticked);
        QTest::mouseClick(w.findChild<QPushButton *>("cmdContinue"), Qt::LeftButton);
    }
    // The default is empty, so a missing section or key would fail both rows instead of passing
    // for YES.
    QCOMPARE(ReadIni(t.ctx, "Warning", "Display", "", t.ctx.values.IniFileName, 1), expected);
    QCOMPARE(t.messages.shown.size(), 0);
    QCOMPARE(t.end.ends, 0);
}

void TstFeaturesWindow::faqOpensHelpOnTopicOne() {
    TestContext t;
    RecordingWindows windows;
    // The recorder replaces the real windows, so the help call is noted and returns at once
    // instead of blocking in a modal dialog.
    t.ctx.windows = &windows;
    FeaturesWindow w(t.ctx, nullptr, [] {});
    QVERIFY(showActive(&w));
    QTest::keyClick(&w, Qt::Key_W, Qt::AltModifier);
    // An access key presses the button with a delay, so the call is waited for.
    QTRY_COMPARE(windows.calls.size(), 1);
    QCOMPARE(windows.calls[0].window, QString("help"));
    QCOMPARE(windows.calls[0].topic, 1);
    // This window is passed as the parent, so help belongs to it and not to the main window.
    QCOMPARE(windows.calls[0].parent, &w);
    QVERIFY(w.isVisible());
}

void TstFeaturesWindow::focusAndKeyboardOrder() {
    TestContext t;
    int stored = 0;
    FeaturesWindow w(t.ctx, nullptr, [&] { ++stored; });
    QVERIFY(showActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.findChild<QPushButton *>("cmdContinue"));
    // Starting from Continue, four Tabs visit the other three controls and return.
    const QStringList order{"cmdWhy", "chkDisplay", "cmdEnd", "cmdContinue"};
    for (const QString &next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // Space ticks the box; Enter presses the button that has the focus.
    w.findChild<QCheckBox *>("chkDisplay")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(w.findChild<QCheckBox *>("chkDisplay")->isChecked());
    w.findChild<QPushButton *>("cmdContinue")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // No waiting is needed here: Enter on a focused button clicks it at once, unlike an access
    // key.
    QVERIFY(!w.isVisible());
    QCOMPARE(stored, 1);
}

// Supplies main() with the application object that the widgets need before any of them is created.
QTEST_MAIN(TstFeaturesWindow)
#include "tst_features_window.moc"
