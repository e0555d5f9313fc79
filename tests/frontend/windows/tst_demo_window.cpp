// frmDemo: the ten samples, OK and Cancel with the clipboard, selection by
// keyboard, the title box that takes no typing, and the keyboard order.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "window_test_support.h"
#include "windows/demo_samples.h"
#include "windows/demo_window.h"
#include "windows/standard_windows.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

// Drives the sample dialog as a user would: the window tests open it on a fresh TestContext,
// directly or through the plug, find its widgets by object name and send them keys or clicks. The
// expected texts come from demoSamples(), which samples() checks against literal titles, lengths
// and ends, so the other comparisons rest on pinned data. The context's clipboard keeps its
// content and counts its clears, which tells an untouched clipboard from one rewritten with the
// same text. A function ending in _data supplies the rows for the test whose name it extends.
class TstDemoWindow : public QObject {
    Q_OBJECT

  private slots:
    void samples_data();
    void samples();
    void opensOnFirstSample();
    void okPutsSelectedText_data();
    void okPutsSelectedText();
    void cancelAndCloseLeaveClipboard_data();
    void cancelAndCloseLeaveClipboard();
    void arrowKeysSelectLikeTheMouse();
    void titleBoxDiscardsTyping();
    void keyboardOrderAndAccessKeys();
    void plugShowsItModally();
};

// Each row pins a long text by its length and both ends instead of quoting it whole. Trailing
// spaces belong to the data: the update sample ends in two, so trimming it would give 101
// characters instead of 103 and fail the row.
void TstDemoWindow::samples_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::newRow("huge union") << 0 << "Huge union with subselects. " << 1511
                                << "select nt.purchase,nt.orderid,"
                                << "nt1.orderid) ";
    QTest::newRow("simple select")
        << 1 << "Simple select. " << 119 << "select field1,field2,field3 from table where"
        << "or field2=\"value3\" ";
    QTest::newRow("simple join") << 2 << "Simple join. " << 199
                                 << "select t1.field1,t1.field2,t1.field3 from table t1,"
                                 << "order by t1.field1,t1.field3 ";
    // Sample 2 would also pass this head and tail, so the title and the length, 198 against 199,
    // are what tell the two apart.
    QTest::newRow("error in the join")
        << 3 << "Error in the join. " << 198 << "select t1.field1,t1.field2,t1.field3 from"
        << "order by t1.field1,t1.field3 ";
    QTest::newRow("union") << 4 << "Union. " << 359 << "select t1.field1"
                           << "order by 1,2 ";
    QTest::newRow("subselect") << 5 << "Subselect. " << 187 << "select field1,"
                               << "where t1.key=table )";
    QTest::newRow("nested subselect") << 6 << "Nested subselect. " << 311 << "select t1.field1"
                                      << "t3.key3=t2.key3)) order by t1.field1";
    QTest::newRow("union with nested")
        << 7 << "Union with nested subselects. " << 562 << "select t1.field1"
        << "t3.key3=t_.key3)) ";
    QTest::newRow("group by") << 8 << "Group by with Having clauses. " << 116
                              << "select id,sum(down)"
                              << "and avg(sticker) < 100 and id <> 23 ";
    QTest::newRow("update") << 9 << "Update with subselect. " << 103 << "update table1 one set"
                            << "one.field2 = two.field2)  ";
}

void TstDemoWindow::samples() {
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(int, length);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    const QVector<DemoSample> all = demoSamples();
    // A failed QCOMPARE leaves the test function, so the lookup below is reached only when indexes
    // 0 to 9 exist.
    QCOMPARE(all.size(), 10);
    const DemoSample &s = all[index];
    QCOMPARE(s.title, title);
    QCOMPARE(s.text.size(), length);
    // On failure the message shows 60 characters from the end that differs, since the longest
    // sample has 1511.
    QVERIFY2(s.text.startsWith(head), qPrintable(s.text.left(60)));
    QVERIFY2(s.text.endsWith(tail), qPrintable(s.text.right(60)));
    // Each sample has to be a single line. A line break slipped into the middle could otherwise go
    // unnoticed by the checks on the two ends.
    QVERIFY(!s.text.contains('\r') && !s.text.contains('\n'));
}

void TstDemoWindow::opensOnFirstSample() {
    TestContext t;
    DemoWindow w(t.ctx);
    QVERIFY(showActive(&w));
    QCOMPARE(w.windowTitle(), QString("Demo"));
    auto *list = w.findChild<QListWidget *>("lstSQL");
    QCOMPARE(list->count(), 10);
    QCOMPARE(list->currentRow(), 0);
    // The trailing space is part of the title; the box shows it untrimmed.
    QCOMPARE(w.findChild<QLineEdit *>("txtSQL")->text(), QString("Huge union with subselects. "));
    QCOMPARE(w.currentText(), demoSamples()[0].text);
    // The focus starts on Cancel, so it has to be moved to the list before Enter is tried there.
    QCOMPARE(QApplication::focusWidget(), w.findChild<QPushButton *>("cmdCancel"));
    // Neither button is the Enter button: Enter in the list does nothing.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(w.isVisible());
    // Together with the window still being visible, this shows that Enter reached neither button:
    // OK would have cleared the clipboard once.
    QCOMPARE(t.clipboard.clears, 0);
}

void TstDemoWindow::okPutsSelectedText_data() {
    QTest::addColumn<int>("row");
    // Row 0 is already current when the window opens, so setting it again changes no selection. OK
    // has to work from the opening state alone.
    QTest::newRow("at once: the huge union") << 0;
    QTest::newRow("unbalanced quote passes unchanged") << 3;
    QTest::newRow("ends in two spaces") << 9;
}

void TstDemoWindow::okPutsSelectedText() {
    QFETCH(int, row);
    TestContext t;
    // A known earlier content makes it certain that the text found afterwards was put there by OK.
    t.clipboard.content = "before";
    DemoWindow w(t.ctx);
    QVERIFY(showActive(&w));
    w.findChild<QListWidget *>("lstSQL")->setCurrentRow(row);
    QTest::mouseClick(w.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    // Exactly one clear is expected for one press of OK; a second would mean that the text was
    // written twice.
    QCOMPARE(t.clipboard.clears, 1);
    QCOMPARE(t.clipboard.content, demoSamples()[row].text);
    QVERIFY(!w.isVisible());
    // The dialog lives on the stack, so its result can still be read after it has closed. The cast
    // gives QCOMPARE two operands of type int.
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void TstDemoWindow::cancelAndCloseLeaveClipboard_data() {
    QTest::addColumn<bool>("byCancel");
    QTest::newRow("Cancel") << true;
    QTest::newRow("window's Close") << false;
}

void TstDemoWindow::cancelAndCloseLeaveClipboard() {
    QFETCH(bool, byCancel);
    TestContext t;
    t.clipboard.content = "before";
    DemoWindow w(t.ctx);
    QVERIFY(showActive(&w));
    // A sample other than the first is chosen, so the test also proves that selecting by itself
    // copies nothing.
    w.findChild<QListWidget *>("lstSQL")->setCurrentRow(5);
    QTest::keyClick(&w, Qt::Key_Escape);  // not a cancel key here
    // QDialog rejects on Escape unless told otherwise. Were the window gone at this point, the
    // check after Cancel or Close would pass without either having done anything.
    QVERIFY(w.isVisible());
    if (byCancel)
        QTest::mouseClick(w.findChild<QPushButton *>("cmdCancel"), Qt::LeftButton);
    else
        w.close();
    QVERIFY(!w.isVisible());
    QCOMPARE(t.clipboard.content, QString("before"));
    // Comparing the content alone would miss a clear followed by putting the old text back; the
    // count catches it.
    QCOMPARE(t.clipboard.clears, 0);
}

// Follows the current row through the keys: two Downs go from 0 to 2, Up goes back to 1, and End
// jumps to 9. After each stop the title box must already show the new title, with no further
// action.
void TstDemoWindow::arrowKeysSelectLikeTheMouse() {
    TestContext t;
    DemoWindow w(t.ctx);
    QVERIFY(showActive(&w));
    auto *list = w.findChild<QListWidget *>("lstSQL");
    auto *title = w.findChild<QLineEdit *>("txtSQL");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(title->text(), QString("Simple join. "));
    QCOMPARE(w.currentText(), demoSamples()[2].text);
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(title->text(), QString("Simple select. "));
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(title->text(), QString("Update with subselect. "));
    QCOMPARE(w.currentText(), demoSamples()[9].text);

    // The mouse gives the same.
    const QRect item = list->visualItemRect(list->item(4));
    // visualItemRect() answers in viewport coordinates, so the click goes to the viewport and not
    // to the list itself. The rectangle is taken after End, because scrolling would move it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QCOMPARE(title->text(), QString("Union. "));
    QCOMPARE(w.currentText(), demoSamples()[4].text);
}

void TstDemoWindow::titleBoxDiscardsTyping() {
    TestContext t;
    t.clipboard.content = "pasted";
    DemoWindow w(t.ctx);
    QVERIFY(showActive(&w));
    auto *title = w.findChild<QLineEdit *>("txtSQL");
    title->setFocus();
    QTest::keyClicks(title, "xyz");
    // Backspace deletes before the cursor and Delete after it, so wherever the cursor stands in
    // the title, one of the two has a character to remove.
    QTest::keyClick(title, Qt::Key_Backspace);
    QTest::keyClick(title, Qt::Key_Delete);
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    // Shift+Insert is the second paste key of a line edit, so blocking Ctrl+V alone would not be
    // enough.
    QTest::keyClick(title, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(title->text(), QString("Huge union with subselects. "));
    QCOMPARE(w.currentText(), demoSamples()[0].text);
    QCOMPARE(t.clipboard.content, QString("pasted"));
}

void TstDemoWindow::keyboardOrderAndAccessKeys() {
    TestContext t;
    DemoWindow w(t.ctx);
    QVERIFY(showActive(&w));
    // The focus starts on Cancel, so the first Tab leads to OK and the fourth closes the circle at
    // Cancel again.
    const QStringList order{"cmdOK", "lstSQL", "txtSQL", "cmdCancel"};
    for (const QString &next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // An access key presses its button after a short animation.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_K, Qt::AltModifier);
    // Polls while events are processed, because the window is still open when keyClick() returns.
    QTRY_VERIFY(!w.isVisible());
    QCOMPARE(t.clipboard.content, demoSamples()[0].text);

    // The first window has closed, so Cancel's access key needs another one. It shares the
    // context, whose clipboard still holds the first sample from OK and must be reset before
    // Alt+C.
    DemoWindow again(t.ctx);
    t.clipboard.content = "before";
    QVERIFY(showActive(&again));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(!again.isVisible());
    QCOMPARE(t.clipboard.content, QString("before"));
}

// The main window's Demo command goes through the plug: the call returns once
// the window is closed, with the chosen text on the clipboard.
void TstDemoWindow::plugShowsItModally() {
    TestContext t;
    auto windows = makeStandardWindows(t.ctx);
    bool seen = false;
    // showDemo() blocks until the window closes, so the clicks must be queued beforehand. The
    // timer fires inside the dialog's own event loop, while the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() != "frmDemo") {
            QApplication::closeAllWindows();  // never leave the test waiting
            return;
        }
        w->findChild<QListWidget *>("lstSQL")->setCurrentRow(8);
        seen = true;
        w->findChild<QPushButton *>("cmdOK")->click();
    });
    windows->showDemo(nullptr);
    // Stays false when the timer found no window or another one, so the early return above ends in
    // a failure.
    QVERIFY(seen);
    QCOMPARE(t.clipboard.content, demoSamples()[8].text);
}

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included here,
// after the class, for the meta-object to be built.
QTEST_MAIN(TstDemoWindow)
#include "tst_demo_window.moc"
