// frmH: the six topics and their texts, the calling interface as the
// library's header has it, replacing the text on a click, Copy with and
// without a selection, and the read-only text box.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "window_test_support.h"
#include "windows/help_topics.h"
#include "windows/help_window.h"
#include "windows/standard_windows.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {

// Whether `run` stands in `lines` as consecutive lines.
bool containsRun(const QStringList &lines, const QStringList &run) {
    // The bound keeps the whole run inside the list: with 10 lines and a run of 3, i goes from 0
    // to 7. A run longer than the list skips the loop and gives false, and an empty run matches at
    // once.
    for (qsizetype i = 0; i + run.size() <= lines.size(); ++i)
        if (lines.mid(i, run.size()) == run) return true;
    return false;
}

// Turns the zero-based topic index of the tests into the one-based number in the object name:
// index 3 finds lblTopic4. The result is null when no such label exists, so callers must stay
// below kHelpTopicCount.
QLabel *topicLabel(QWidget &w, int index) {
    return w.findChild<QLabel *>(QString("lblTopic%1").arg(index + 1));
}

}  // namespace

// Works on two levels. The first tests read the topic functions directly, without a window, and
// pin captions, chosen runs of lines and line breaks. The later ones open HelpWindow and compare
// its text box with those same functions, so a text is spelled out once and the window is tested
// for how it shows and copies it. Two numberings meet here: topic indexes run from 0 to 5, while
// setTopic() takes a selector, of which 1 shows the topic list.
class TstHelpWindow : public QObject {
    Q_OBJECT

  private slots:
    void topics_data();
    void topics();
    void exactLines_data();
    void exactLines();
    void callingInterfaceRuns_data();
    void callingInterfaceRuns();
    void textUsesTheProgramsLineBreak();
    void opensOnTheTopicList();
    void clickReplacesTextAndShowsItsStart();
    void copy_data();
    void copy();
    void textBoxDiscardsTyping();
    void plugShowsTheTopicListModally();
};

// The caption and the first line are separate data, as neither follows from the other: index 0 is
// listed as Why Orvalt but opens with another title, and the captions of the last two lack the
// full stop of their text.
void TstHelpWindow::topics_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("1") << 0 << "Why Orvalt"
                       << "General characteristic.";
    QTest::newRow("2") << 1 << "What it does."
                       << "What it does.";
    QTest::newRow("3") << 2 << "Using orvalt in interactive mode."
                       << "Using orvalt in interactive mode.";
    QTest::newRow("4") << 3 << "Calling orvalt.dll from your code."
                       << "Calling orvalt.dll from your code.";
    QTest::newRow("5") << 4 << "Buttons"
                       << "Buttons.";
    QTest::newRow("6") << 5 << "Text boxes"
                       << "Text boxes.";
}

void TstHelpWindow::topics() {
    QFETCH(int, index);
    QFETCH(QString, caption);
    QFETCH(QString, firstLine);
    QCOMPARE(helpTopicCaption(index), caption);
    const QStringList lines = helpTopicLines(index);
    // Also guards the accesses below, since a failed check leaves the function before lines[0] and
    // lines[1] are read.
    QVERIFY(lines.size() > 4);
    QCOMPARE(lines[0], firstLine);
    // An empty line sets the title off from the body.
    QCOMPARE(lines[1], QString());
    QCOMPARE(lines.last(), QString());  // the last paragraph is ended too
}

// Each run is compared line by line and character by character, so leading spaces, trailing spaces
// and empty lines are part of what is pinned. The empty strings fix where a paragraph ends.
void TstHelpWindow::exactLines_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("run");
    // Spliced into the strings below so that the quoted button names need no escapes.
    const QString q = "\"";
    QTest::newRow("why: opening") << 0
                                  << QStringList{
                                         "Debugging tool designed to help shorten the "
                                         "development and maintenance cycle.",
                                         ""};
    QTest::newRow("why: the two readers")
        << 0 << QStringList{"       software developers and ", "       DBA "};
    QTest::newRow("why: until now") << 0 << QStringList{"", "Until now! ", ""};
    // The separating line is 24 spaces and the word or, 26 characters in all. The empty lines
    // around it keep the two alternatives apart.
    QTest::newRow("interactive: alternatives")
        << 2
        << QStringList{"      Click the " + q + "Paste" + q + " button.", "",
                       QString(24, ' ') + "or", "",
                       "      Click the " + q + "File->Paste" + q + " menu."};
    QTest::newRow("buttons: Paste")
        << 4
        << QStringList{"1. The " + q + "Paste" + q + " command button. ", "",
                       "Click this button to paste the Clipboard "
                       "contents into the input text box. ",
                       ""};
    QTest::newRow("buttons: all three")
        << 4
        << QStringList{"4. The " + q + "Paste, Format, Copy" + q + " command button. ", "",
                       "Click this button to paste the Clipboard contents into the input text "
                       "box, format the pasted SQL statement, and to copy to the Clipboard the "
                       "formatted statement from output text box. "};
    QTest::newRow("buttons: Exit") << 4
                                   << QStringList{"6. The " + q + "Exit" + q + " command button. ",
                                                  "", "Click this button to exit. ", ""};
    QTest::newRow("text boxes: output")
        << 5
        << QStringList{
               "2. The output text box is located in the middle of the window. The "
               "formatted statement appears there. This text box is read only.",
               ""};
}

void TstHelpWindow::exactLines() {
    QFETCH(int, index);
    QFETCH(QStringList, run);
    // On failure the expected run is printed on one line, with bars marking its line ends.
    QVERIFY2(containsRun(helpTopicLines(index), run), qPrintable(run.join(" | ")));
}

// There is no index column because the rows all belong to the topic at index 3. A row that ends in
// two empty lines is also taken to be the end of the topic.
void TstHelpWindow::callingInterfaceRuns_data() {
    QTest::addColumn<QStringList>("run");
    // The topic opens with its title and the two declarations; the 32-bit
    // one follows the library: five arguments on every platform, lengths
    // without the NUL.
    QTest::newRow("opening") << QStringList{"Calling orvalt.dll from your code.", "",
                                            "1. You can use orvalt from your code. The API is "
                                            "as follows: "};
    QTest::newRow("16 bit API") << QStringList{
        "16 bit API: ", "",
        "NOMANGLE short CCONV orvalt(char *pntr,short liSQLLen,char "
        "*pntrError,short liErrorLen,int liReserved);"};
    // Differs from the 16-bit declaration in two places: the name is in capitals and the last
    // parameter is a short, not an int. Copying one line over the other would fail a row.
    QTest::newRow("32 bit API follows the library")
        << QStringList{"32 bit API: ", "",
                       "NOMANGLE short CCONV ORVALT(char *pntr,short liSQLLen,char "
                       "*pntrError,short liErrorLen,short liReserved);"};
    // By this rule a statement of 8 characters is passed with liSQLLen 8 and needs a buffer of at
    // least 9 bytes.
    QTest::newRow("lengths without the NUL") << QStringList{
        "      short liSQLLen - the length of the input memory buffer in "
        "characters, not counting the terminating NUL (the buffer holds at "
        "least liSQLLen + 1 bytes)."};
    // The results the library really gives.
    QTest::newRow("returns") << QStringList{
        "      -1 - warning: the formatted string did not fit in liSQLLen characters and was "
        "truncated.",
        "      -2 - error: the string was not formatted; the input memory buffer is unchanged."};
    QTest::newRow("residing") << QStringList{
        "      The fifth parameter has to be set to zero.",
        "      The function is exported by the name ORVALT, in capital letters.",
        "The program is residing in the orvalt16.dll (16-bit version) and in the orvalt32.dll "
        "(32-bit version)",
        ""};
    QTest::newRow("copy hint") << QStringList{
        "To use the sample code in your program, highlight the text and press the \"Copy\" "
        "button. The text will be copied to the Clipboard.",
        ""};
    // The samples for Visual Basic and PowerBuilder: their declarations, and
    // the topic ends with the closing note on PowerBuilder's buffer.
    QTest::newRow("Visual Basic") << QStringList{
        "Declare Function orvalt Lib \"orvalt32.dll\" Alias \"ORVALT\"(ByVal lpIn As String, "
        "ByVal liLen As Integer, ByVal lpError As String, ByVal liErLen As Integer, ByVal "
        "liReserved As Integer) As Integer ",
        ""};
    // Like the Visual Basic declaration, this one maps the lower-case name to the exported ORVALT
    // through an alias.
    QTest::newRow("PowerBuilder") << QStringList{
        "FUNCTION int orvalt(ref string lsIn,int liSQLLen,ref string lsEr,int liErLen,int "
        "liReserved) LIBRARY \"orvalt32.dll\" ALIAS FOR \"ORVALT\"",
        ""};
    // The two empty lines at the end are the mark that callingInterfaceRuns() looks for. Adding a
    // second empty line to another row would make that row claim the end of the topic as well.
    QTest::newRow("closing note") << QStringList{
        "4d. The line    lsIn = txtIn.Text + Space(1024)    is required in PowerBuilder, "
        "because the length of the lsIn is the length of the memory buffer that is allocated "
        "by PowerBuilder. Because the formatting inflates the SQL string, some extra memory "
        "(i.e. 1024 bytes) is required.",
        "", ""};
}

void TstHelpWindow::callingInterfaceRuns() {
    QFETCH(QStringList, run);
    const QStringList lines = helpTopicLines(3);
    QVERIFY2(containsRun(lines, run), qPrintable(run.join(" | ")));
    // The order of the two conditions matters: a row of one line has no line before its last, and
    // its non-empty text stops the test before index -1 is read. For the closing note the run must
    // also equal the last lines of the topic, not merely occur somewhere.
    if (run.last().isEmpty() && run[run.size() - 2].isEmpty())  // the closing paragraph
        QVERIFY(lines.mid(lines.size() - run.size()) == run);
}

void TstHelpWindow::textUsesTheProgramsLineBreak() {
    const QString text = helpTopicText(2, "\r\n");
    QVERIFY(text.startsWith("Using orvalt in interactive mode.\r\n\r\n1. "));
    QVERIFY(text.endsWith("\r\n"));
    // A break follows each line and does not just separate them, so N lines give N breaks, where a
    // plain join would give N - 1.
    QCOMPARE(text.count("\r\n"), helpTopicLines(2).size());
    // Each CR LF holds one LF, so equal counts mean that no bare LF is left inside a line.
    QCOMPARE(text.count('\n'), text.count("\r\n"));
}

void TstHelpWindow::opensOnTheTopicList() {
    TestContext t;
    HelpWindow w(t.ctx);
    // The selector is set before the window is shown, and it is not a topic index: 1 asks for the
    // list and opens no text.
    w.setTopic(1);
    QVERIFY(showActive(&w));
    QCOMPARE(w.windowTitle(), QString("Help"));
    for (int i = 0; i < kHelpTopicCount; ++i) {
        QVERIFY(topicLabel(w, i)->isVisible());
        QCOMPARE(topicLabel(w, i)->text(), helpTopicCaption(i));
    }
    // isHidden() is true only for a widget that was itself hidden, so this cannot pass merely
    // because a parent is not on screen.
    QVERIFY(w.findChild<QPlainTextEdit *>("txtHelp")->isHidden());
    QCOMPARE(QApplication::focusWidget(), w.findChild<QPushButton *>("cmdOK"));
    QTest::keyClick(&w, Qt::Key_Escape);  // no Escape button
    QVERIFY(w.isVisible());
    QTest::mouseClick(w.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    QVERIFY(!w.isVisible());

    // A selector other than 1 shows no topic list.
    HelpWindow other(t.ctx);
    other.setTopic(2);
    QVERIFY(showActive(&other));
    // Checked once the window is up, so the label is missing because of the selector.
    QVERIFY(topicLabel(other, 0)->isHidden());
}

void TstHelpWindow::clickReplacesTextAndShowsItsStart() {
    TestContext t;
    HelpWindow w(t.ctx);
    w.setTopic(1);
    QVERIFY(showActive(&w));
    auto *box = w.findChild<QPlainTextEdit *>("txtHelp");
    // Every line ends with a line break, the last one too.
    const auto shown = [](int index) { return helpTopicLines(index).join('\n') + '\n'; };

    QTest::mouseClick(topicLabel(w, 3), Qt::LeftButton);
    QVERIFY(box->isVisible());
    // toPlainText() separates lines with a bare LF whatever the program's own line break is, so
    // the expected text is joined with LF too.
    QCOMPARE(box->toPlainText(), shown(3));
    // A second click on the same topic reveals appending, which would show the text twice.
    QTest::mouseClick(topicLabel(w, 3), Qt::LeftButton);
    QCOMPARE(box->toPlainText(), shown(3));  // replaced, not appended

    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    // Makes sure that the box was really scrolled; with a text too short to scroll, the check for
    // 0 further down would prove nothing.
    QVERIFY(box->verticalScrollBar()->value() > 0);
    QTest::mouseClick(topicLabel(w, 4), Qt::LeftButton);
    QCOMPARE(box->toPlainText(), shown(4));
    QCOMPARE(box->verticalScrollBar()->value(), 0);
    // The cursor must go back as well as the scroll bar, because a selection made with the
    // keyboard starts from it.
    QCOMPARE(box->textCursor().position(), 0);
}

void TstHelpWindow::copy_data() {
    QTest::addColumn<int>("topic");  // -1: none chosen yet
    QTest::addColumn<QString>("select");
    QTest::addColumn<QString>("expected");  // empty: the clipboard is left alone
    QTest::newRow("before any topic") << -1 << ""
                                      << "";
    // A topic is open but nothing is marked, so Copy must neither take the whole text nor clear
    // the clipboard.
    QTest::newRow("nothing selected") << 3 << ""
                                      << "";
    QTest::newRow("one line of sample code")
        << 3 << "   liRet = orvalt(lsIn, liLen, lsError, Len(lsError), 0)"
        << "   liRet = orvalt(lsIn, liLen, lsError, Len(lsError), 0)";
    // The selection is described with LF, as the text box counts it, and the result with CR LF, as
    // the program's clipboard text has it.
    QTest::newRow("several lines keep CR LF") << 3 << "Dim liRet As Integer\nDim liLen As Integer"
                                              << "Dim liRet As Integer\r\nDim liLen As Integer";
}

void TstHelpWindow::copy() {
    QFETCH(int, topic);
    QFETCH(QString, select);
    QFETCH(QString, expected);
    TestContext t;
    t.clipboard.content = "before";
    HelpWindow w(t.ctx);
    w.setTopic(1);
    QVERIFY(showActive(&w));
    auto *box = w.findChild<QPlainTextEdit *>("txtHelp");
    if (topic >= 0) QTest::mouseClick(topicLabel(w, topic), Qt::LeftButton);
    if (!select.isEmpty()) {
        const QStringList parts = select.split('\n');
        // find() searches within one paragraph, so only the first line of the selection can be
        // looked up. The selection is then extended from the start of the match.
        QTextCursor c = box->document()->find(parts.first());
        QVERIFY(!c.isNull());
        c.setPosition(c.selectionStart());
        // A line end takes one position in the document, just as LF takes one character in the
        // string, so the sizes agree: the two Dim lines give 20 + 1 + 20 = 41.
        c.setPosition(c.position() + select.size(), QTextCursor::KeepAnchor);
        box->setTextCursor(c);
    }
    QTest::mouseClick(w.findChild<QPushButton *>("cmdCopy"), Qt::LeftButton);
    // An empty expectation means that nothing was copied, so the old content must survive and the
    // clipboard must not have been cleared even briefly.
    if (expected.isEmpty()) {
        QCOMPARE(t.clipboard.content, QString("before"));
        QCOMPARE(t.clipboard.clears, 0);
    } else {
        QCOMPARE(t.clipboard.content, expected);
        QCOMPARE(t.clipboard.clears, 1);
    }
    // Copy leaves the window open, so several pieces can be taken one after another.
    QVERIFY(w.isVisible());
}

void TstHelpWindow::textBoxDiscardsTyping() {
    TestContext t;
    HelpWindow w(t.ctx);
    w.setTopic(1);
    QVERIFY(showActive(&w));
    QTest::mouseClick(topicLabel(w, 4), Qt::LeftButton);
    auto *box = w.findChild<QPlainTextEdit *>("txtHelp");
    box->setFocus();
    // Taken after the topic was opened, so the comparison covers the keys alone.
    const QString before = box->toPlainText();
    QTest::keyClicks(box, "abc");
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return})
        QTest::keyClick(box, key);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->toPlainText(), before);
    // Enter was among the keys, so this also shows that it did not reach OK and close the window.
    QVERIFY(w.isVisible());

    // Keys that type nothing work as usual: Shift+Down selects, and the
    // copy key goes through the program's clipboard like Copy.
    QTest::keyClick(box, Qt::Key_Down, Qt::ShiftModifier);
    // The cursor still stands at position 0, where opening the topic put it, so one line down
    // selects the title and its line end.
    QVERIFY(box->textCursor().hasSelection());
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    // The eight characters of the title and one line end arrive as CR LF, so the key gives the
    // same conversion as the Copy button.
    QCOMPARE(t.clipboard.content, QString("Buttons.\r\n"));
    // Tab leaves the box for OK.
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.findChild<QPushButton *>("cmdOK"));
}

// Through the plug the main window and the features window use: modal, the
// topic list shown, the call back once OK closes it.
void TstHelpWindow::plugShowsTheTopicListModally() {
    TestContext t;
    auto windows = makeStandardWindows(t.ctx);
    bool seen = false;
    // Has to be queued before showHelp(), which does not return while the window is open; the code
    // then runs from the event loop of the dialog.
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        // If no window or a different one is up, closing everything lets showHelp() return, and
        // seen stays false.
        if (!w || w->objectName() != "frmH") {
            QApplication::closeAllWindows();  // never leave the test waiting
            return;
        }
        QVERIFY(topicLabel(*w, 5)->isVisible());
        seen = true;
        w->findChild<QPushButton *>("cmdOK")->click();
    });
    // The second argument is the same selector that setTopic() takes, so 1 brings up the list of
    // topics.
    windows->showHelp(nullptr, 1);
    QVERIFY(seen);
}

QTEST_MAIN(TstHelpWindow)
#include "tst_help_window.moc"
