// frmMain on the offscreen platform: its layout, its keys, and its commands
// driven against a fake formatter, clipboard and message boxes.
#include <sys/stat.h>

#include <QClipboard>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "harness.h"
#include "settings_dir.h"
#include "shared/settings.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString tooLongMessage() {
    return QStringLiteral(
               "This version of the executable can process the input string up to 4095 bytes "
               "long. ") +
           kCrLf + kCrLf;
}

// The same text as FakeFormatter::refuse writes; a change to one needs the same change to the
// other.
const char kRefusal[] =
    "The string starts with unknown token.\r\n"
    "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n";

// Records the order in which widgets change their enabled state.
class EnabledChanges : public QObject {
  public:
    // The widgets must outlive this object or be destroyed without further use of it; Qt drops the
    // filter by itself when either side goes.
    explicit EnabledChanges(const QList<QWidget *> &widgets) {
        for (QWidget *w : widgets) w->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::EnabledChange) {
            // The cast holds because the filter is installed on widgets only. Qt sends this event
            // after the state has changed, so isEnabled() is already the new state, and a call
            // that changes nothing adds no entry.
            const auto *w = static_cast<QWidget *>(o);
            log << (w->isEnabled() ? "+" : "-") + w->objectName();
        }
        // Returning false lets the event go on to the widget, so watching does not alter what it
        // does.
        return false;
    }
    QStringList log;
};

// What the program looked like while a message box waited for the user.
class ObservingMessageBoxes final : public MessageBoxes {
  public:
    Answer show(QWidget *, const QString &text, const QString &, Buttons, Icon) override {
        texts << text;
        const QCursor *c = QApplication::overrideCursor();
        // BitmapCursor stands for "no override cursor", which keeps that case apart from a real
        // arrow.
        cursor = c ? c->shape() : Qt::BitmapCursor;
        return Answer::kOk;
    }
    QStringList texts;
    Qt::CursorShape cursor = Qt::BitmapCursor;
};

// Gives 0 when the file cannot be examined, so two missing files compare equal; a caller must
// check separately that the file is there.
ino_t inodeOf(const QString &path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Looks at the top of Qt's stack of override cursors, which is null when nothing is overridden.
bool busyPointer() {
    const QCursor *c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void controlsAreWhereDesigned_data();
    void controlsAreWhereDesigned();
    void windowIsGreyAndCannotBeMaximised();
    void neverSmallerThanDesigned();
    void resizingKeepsControlsAtTheirEdges_data();
    void resizingKeepsControlsAtTheirEdges();
    void layoutDoublesAtTwiceTheDpi();
    void sizeIsKeptForTheNextStart();
    void keptSizeIsReadWithCare_data();
    void keptSizeIsReadWithCare();
    void tabOrderAndFirstFocus();
    void menuStructure();
    void menuCommandsPressTheirButtons_data();
    void menuCommandsPressTheirButtons();
    void accessKeys_data();
    void accessKeys();
    void enterPressesFormat_data();
    void enterPressesFormat();
    void ctrlEnterTypesLineBreakInInput();
    void outputBoxesDiscardTyping_data();
    void outputBoxesDiscardTyping();
    void outputBoxesStillMoveAndSelect();
    void busyDuringFormatIdleAfter();
    void commandsDoNothingWhileBusy();
    void libraryCallContract();
    void lengthLimitIsOnBytesPassed_data();
    void lengthLimitIsOnBytesPassed();
    void tooLongShowsMessage();
    void emptyInputChangesNothing();
    void refusedStatementShowsItsTextAndReport_data();
    void refusedStatementShowsItsTextAndReport();
    void errorBoxClearedByLaterSuccess();
    void unavailableLibraryIsReported();
    void boxTextKeepsEveryCharacter();
    void pasteFormatCopy_data();
    void pasteFormatCopy();
    void copyWithEmptyOutput();
    void pasteWithoutText();
    void exitClosesWindow();
};

// ---- layout ----------------------------------------------------------------

void MainWindowTest::controlsAreWhereDesigned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    // The name serves twice, as the row's tag and as the first column, by which the test looks the
    // control up.
    const auto row = [](const char *name, const char *kind, const QString &caption, int l, int t,
                        int w, int h) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << caption
                            << QRect(l, t, w, h);
    };
    row("cmdFormat", "QPushButton", "&Format", 5520, 5520, 1695, 330);
    row("txtIn", "QPlainTextEdit", "", 240, 480, 8775, 1455);
    row("txtOut", "QPlainTextEdit", "", 240, 2400, 8775, 2535);
    row("txtErr", "QPlainTextEdit", "", 240, 5400, 5175, 975);
    row("Label1", "QLabel",
        "Unformatted SQL string (e.g. one long string without carriage returns):", 240, 120, 8655,
        255);
    row("Label2", "QLabel", "Formatted SQL string:", 240, 2040, 7695, 255);
    row("Label3", "QLabel", "Error message:", 240, 5040, 4935, 255);
    row("cmdAll", "QPushButton", "&Paste, Format, Copy", 7320, 5040, 1695, 330);
    row("cmdCopy", "QPushButton", "&Copy", 5520, 6000, 1695, 330);
    row("cmdPaste", "QPushButton", "Pa&ste", 5520, 5040, 1695, 330);
    row("cmdHelp", "QPushButton", "&Help", 7320, 5520, 1695, 330);
    // Two letters are marked in this caption, and accessKeys expects both Alt+E and Alt+X to press
    // the button.
    row("cmdExit", "QPushButton", "&E&xit", 7320, 6000, 1695, 330);
}

void MainWindowTest::controlsAreWhereDesigned() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    Harness h;
    QWidget *w = h.window.findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->metaObject()->className(), kind);
    // Being direct children of the central widget, the controls have positions that count from
    // below the menu bar.
    QCOMPARE(w->parentWidget(), h.window.centralWidget());
    const double dx = h.window.logicalDpiX(), dy = h.window.logicalDpiY();
    // An inch is 1440 twips, so at 96 dpi a pixel is 15 twips: 5520 becomes 5520 * 96 / 1440 =
    // 368. Position and size are rounded separately.
    const auto px = [](int twips, double dpi) { return qRound(twips * dpi / 1440.0); };
    QCOMPARE(w->geometry(), QRect(px(twips.x(), dx), px(twips.y(), dy), px(twips.width(), dx),
                                  px(twips.height(), dy)));
    // All designed numbers are multiples of 15, so at 96 dpi the result is exact and can be
    // checked without the rounding formula: txtIn comes to 16, 32, 585 x 97.
    if (dx == 96 && dy == 96)
        QCOMPARE(w->geometry(), QRect(twips.topLeft() / 15, twips.size() / 15));
    if (auto *b = qobject_cast<QPushButton *>(w)) QCOMPARE(b->text(), caption);
    if (auto *l = qobject_cast<QLabel *>(w)) {
        QCOMPARE(l->text(), caption);
        QCOMPARE(l->focusPolicy(), Qt::NoFocus);
    }
    if (auto *t = qobject_cast<QPlainTextEdit *>(w)) {
        QVERIFY(t->toPlainText().isEmpty());
        QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // The window is never shown here, so isVisible() would be false for every control;
    // isVisibleTo() asks whether it would appear along with the window.
    QCOMPARE(w->isVisibleTo(&h.window), true);
}

void MainWindowTest::windowIsGreyAndCannotBeMaximised() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    const QWidget *client = h.window.centralWidget();
    const double dx = h.window.logicalDpiX(), dy = h.window.logicalDpiY();
    // It opens at its design size, which is also the least it can have.
    QCOMPARE(client->size(), QSize(qRound(9270 * dx / 1440), qRound(6525 * dy / 1440)));
    // The size hint includes the menu bar, so it is compared with the whole window and not with
    // the client area, which is 618 x 435 at 96 dpi.
    QCOMPARE(h.window.minimumSizeHint(), h.window.size());
    QCOMPARE(h.window.height(), h.window.menuBar()->height() + client->height());
    const Qt::WindowFlags flags = h.window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!h.window.windowIcon().isNull());

    const QColor grey(192, 192, 192);
    QCOMPARE(client->palette().color(QPalette::Window), grey);
    QVERIFY(client->autoFillBackground());
    QCOMPARE(h.find<QLabel>("Label1")->palette().color(QPalette::Window), grey);
    QCOMPARE(h.box("txtOut")->palette().color(QPalette::Base), grey);
    QCOMPARE(h.box("txtErr")->palette().color(QPalette::Base), grey);
    // Only the input box keeps the usual background; the grey of the other two marks them as
    // output.
    QCOMPARE(h.box("txtIn")->palette().color(QPalette::Base),
             QApplication::palette(h.box("txtIn")).color(QPalette::Base));
    QVERIFY(h.button("cmdFormat")->isDefault());

    // Minimising and restoring leaves the layout as it was.
    const QRect before = h.box("txtOut")->geometry();
    h.window.showMinimized();
    h.window.showNormal();
    QCOMPARE(h.box("txtOut")->geometry(), before);
}

void MainWindowTest::neverSmallerThanDesigned() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    const QSize design = h.window.size();
    // What a window manager is told is the least size; resize() keeps to it.
    QCOMPARE(h.window.minimumSize().expandedTo(h.window.minimumSizeHint()), design);
    for (const QSize asked :
         {QSize(100, 100), QSize(design.width() + 50, 10), QSize(10, design.height() + 50)}) {
        h.window.resize(asked);
        // The two sides are limited separately: asking for 50 more in width and a height of 10
        // gives the wider width with the designed height.
        QCOMPARE(h.window.size(), asked.expandedTo(design));
    }
}

// Sizes are the growth over the design, in pixels.
void MainWindowTest::resizingKeepsControlsAtTheirEdges_data() {
    QTest::addColumn<QSize>("growth");
    QTest::newRow("unchanged") << QSize(0, 0);
    QTest::newRow("wider") << QSize(151, 0);
    QTest::newRow("taller") << QSize(0, 97);
    QTest::newRow("both") << QSize(170, 130);
    // The smallest growth shows the rounding: 1 * 3 / 4 is 0, so the output box gains nothing and
    // the input box takes the whole pixel.
    QTest::newRow("odd height") << QSize(1, 1);
}

void MainWindowTest::resizingKeepsControlsAtTheirEdges() {
    QFETCH(QSize, growth);
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    QWidget *client = h.window.centralWidget();
    // Takes direct children only, because the text boxes have inner widgets of their own that Qt
    // lays out. The map sorts by name, so two snapshots can be compared as a whole.
    const auto geometries = [&] {
        QMap<QString, QRect> g;
        for (QWidget *w : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            g[w->objectName()] = w->geometry();
        return g;
    };
    const QMap<QString, QRect> before = geometries();
    const QSize design = client->size();
    h.window.resize(h.window.size() + growth);
    // The new layout may arrive with a later event, so this waits for the client area before the
    // second snapshot is taken.
    QTRY_COMPARE(client->size(), design + growth);
    const QMap<QString, QRect> after = geometries();
    QCOMPARE(after.keys(), before.keys());
    const int dw = growth.width(), dh = growth.height();
    // Adds the height to the top because QRect::bottom() is one pixel less than the real lower
    // edge.
    const auto gap = [](const QRect &above, const QRect &below) {
        return below.top() - (above.top() + above.height());
    };

    // The buttons keep their size and their distance to the bottom right.
    for (const char *b : {"cmdPaste", "cmdFormat", "cmdCopy", "cmdAll", "cmdHelp", "cmdExit"})
        QCOMPARE(after[b], before[b].translated(dw, dh));
    // The error box and its label keep their distance to the bottom left;
    // the box stretches to the buttons.
    QCOMPARE(after["Label3"], before["Label3"].translated(0, dh));
    QCOMPARE(after["txtErr"].topLeft(), before["txtErr"].topLeft() + QPoint(0, dh));
    // Only the width grows; the extra height goes to the two boxes above, never to the error box.
    QCOMPARE(after["txtErr"].size(), before["txtErr"].size() + QSize(dw, 0));
    // Above, the first label stays; the boxes and the second label take the
    // new width, and the boxes the new height, the formatted one most of it.
    QCOMPARE(after["Label1"].topLeft(), before["Label1"].topLeft());
    for (const char *w : {"Label1", "txtIn", "Label2", "txtOut"})
        QCOMPARE(after[w].width(), before[w].width() + dw);
    QCOMPARE(after["txtIn"].topLeft(), before["txtIn"].topLeft());
    const int inputGain = after["txtIn"].height() - before["txtIn"].height();
    const int outputGain = after["txtOut"].height() - before["txtOut"].height();
    QCOMPARE(inputGain + outputGain, dh);
    // Integer division rounds the output box's share down and the input box gets the rest: of 97
    // pixels 72 go to the output and 25 to the input, of 130 they are 97 and 33.
    QCOMPARE(outputGain, dh * 3 / 4);
    // The labels stay between the boxes at their designed distances.
    QCOMPARE(gap(after["txtIn"], after["Label2"]), gap(before["txtIn"], before["Label2"]));
    QCOMPARE(gap(after["Label2"], after["txtOut"]), gap(before["Label2"], before["txtOut"]));
    QCOMPARE(gap(after["txtOut"], after["Label3"]), gap(before["txtOut"], before["Label3"]));
    QCOMPARE(after["txtOut"].left(), before["txtOut"].left());

    // Back at the design size, every control is where it was designed.
    h.window.resize(h.window.minimumSizeHint());
    // Resizing works from the design and not from the last size, so rounding leaves no drift after
    // growing and shrinking.
    QTRY_COMPARE(geometries(), before);
}

void MainWindowTest::layoutDoublesAtTwiceTheDpi() {
    // Twips are converted at the dpi the screen reports, never at a fixed
    // 96: where Qt does not scale by a device pixel ratio, twice the dpi
    // gives every control twice the pixels, at any size of the window.
    const MainLayout at96(Twips(96)), at192(Twips(192));
    QCOMPARE(at192.designSize(), at96.designSize() * 2);
    // These heights double exactly despite the rounding: 251 * 3 / 4 is 188 and 502 * 3 / 4 is
    // 376. Not every height does: 1 gives 0, but 2 gives 1, so a new size here must be checked
    // first.
    for (const QSize growth : {QSize(0, 0), QSize(100, 60), QSize(37, 251)}) {
        const QSize client = at96.designSize() + growth;
        for (const char *name :
             {"Label1", "txtIn", "Label2", "txtOut", "Label3", "txtErr", "cmdPaste", "cmdFormat",
              "cmdCopy", "cmdAll", "cmdHelp", "cmdExit"}) {
            const QRect r = at96.place(name, client);
            // An empty rectangle doubled is still empty, so without this check a control that got
            // no place at all would pass the comparison below.
            QVERIFY(r.isValid());
            QCOMPARE(at192.place(name, client * 2), QRect(r.topLeft() * 2, r.size() * 2));
        }
    }
    QCOMPARE(at96.toTwips(at96.designSize()), QSize(9270, 6525));
    // At 192 dpi a pixel is 7.5 twips, so 30 more pixels are 225 more twips.
    QCOMPARE(at192.toTwips(at192.designSize() + QSize(30, 30)), QSize(9270 + 225, 6525 + 225));
}

void MainWindowTest::sizeIsKeptForTheNextStart() {
    SettingsDir dir;
    // The file starts with a section that has nothing to do with the window, so the checks below
    // can tell whether saving the size leaves other settings alone.
    dir.write(signedSettingsContent("[Registration]\r\nVersion=1.0\r\n"));
    QSize kept;
    {
        Harness h;
        h.window.restoreSize();  // nothing kept yet: the design size
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        const QSize design = h.window.centralWidget()->size();
        h.window.resize(h.window.size() + QSize(90, 60));
        QTRY_COMPARE(h.window.centralWidget()->size(), design + QSize(90, 60));
        // The size is kept in twips, not pixels, so it means the same on a screen with another
        // dpi. It is read before Exit, while the window is still open.
        kept = h.window.clientSizeTwips();
        // Closing is what writes the size. The harness then goes out of scope, so the second one
        // can learn the size only from the file.
        h.button("cmdExit")->click();
        QCOMPARE(h.tc.messages.shown.size(), 0);
    }
    const QByteArray file = dir.read();
    // Signed by the one settings writer, the rest of the file as it was.
    QVERIFY(signatureMatches(file));
    // The size goes into a new section after the existing one, whose bytes stay in place.
    QVERIFY(file.startsWith("[Registration]\r\nVersion=1.0\r\n[Window]\r\nSize="));
    QVERIFY(file.contains(
        QStringLiteral("Size=%1x%2\r\n").arg(kept.width()).arg(kept.height()).toLatin1()));
    // At 96 dpi the growth is 90 * 15 = 1350 by 60 * 15 = 900 twips, which makes 10620 x 7425.
    if (QWidget().logicalDpiX() == 96 && QWidget().logicalDpiY() == 96)
        QCOMPARE(kept, QSize(9270 + 90 * 15, 6525 + 60 * 15));
    {
        Harness h;
        h.window.restoreSize();
        QCOMPARE(h.window.clientSizeTwips(), kept);
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        // Asked again after showing, because the first show of a window could still change a size
        // set before it.
        QCOMPARE(h.window.clientSizeTwips(), kept);
        // Closed at the size it was given, it writes nothing: the file is
        // the same one, not a new one put in its place.
        const ino_t inode = inodeOf(dir.ini());
        h.window.close();
        // Comparing the contents alone would not be enough: writing the same size again would give
        // the same bytes in a new file.
        QCOMPARE(inodeOf(dir.ini()), inode);
        QCOMPARE(h.tc.messages.shown.size(), 0);
    }
    // This also rules out a file that has vanished, for which both inode numbers would be 0.
    QCOMPARE(dir.read(), file);
}

void MainWindowTest::keptSizeIsReadWithCare_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QSize>("twips");  // the client size after restoreSize
    const QSize design(MainWindow::kClientWidthTwips, MainWindow::kClientHeightTwips);
    QTest::newRow("larger") << "10500x7500" << QSize(10500, 7500);
    QTest::newRow("spaces around") << " 10500 x 7500 " << QSize(10500, 7500);
    // A number that can be read but is too small is raised to the design, each side by itself: in
    // the next row 10500 is kept and only the 100 becomes 6525.
    QTest::newRow("below the design") << "100x100" << design;
    QTest::newRow("one side below") << "10500x100" << QSize(10500, design.height());
    QTest::newRow("not a size") << "large" << design;
    // Text that is not a size is dropped as a whole: the 7500 here would be a valid height, yet
    // the height too falls back to the design.
    QTest::newRow("negative") << "-10500x7500" << design;
    QTest::newRow("three numbers") << "10500x7500x3" << design;
    QTest::newRow("empty") << "" << design;
}

void MainWindowTest::keptSizeIsReadWithCare() {
    QFETCH(QString, stored);
    QFETCH(QSize, twips);
    SettingsDir dir;
    // The row's text goes in before the content is signed, so it is only the size that is
    // malformed, not the signature.
    dir.write(signedSettingsContent("[Window]\r\nSize=" + stored.toLatin1() + "\r\n"));
    Harness h;
    h.window.restoreSize();
    // One pixel is 15 twips at 96 dpi: the size comes back to the pixel.
    const QSize got = h.window.clientSizeTwips();
    // The size passes through whole pixels on its way, and that rounding can cost up to one
    // pixel's worth of twips.
    QVERIFY2(qAbs(got.width() - twips.width()) <= 15 && qAbs(got.height() - twips.height()) <= 15,
             qPrintable(QStringLiteral("%1x%2").arg(got.width()).arg(got.height())));
    // A size that cannot be used is replaced without telling the user.
    QCOMPARE(h.tc.messages.shown.size(), 0);
}

void MainWindowTest::tabOrderAndFirstFocus() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // The focus starts on the last control of the tab order, so the first Tab wraps round to
    // txtIn, and nine Tabs lead back to the start.
    QCOMPARE(QApplication::focusWidget(), h.button("cmdFormat"));
    const QStringList expected = {"txtIn",    "txtOut",  "txtErr",  "cmdAll",   "cmdCopy",
                                  "cmdPaste", "cmdHelp", "cmdExit", "cmdFormat"};
    QStringList seen;
    for (int i = 0; i < expected.size(); ++i) {
        // The key goes to whatever has the focus at that moment. The text boxes must therefore
        // pass Tab on and not type it, or the walk would stop at txtIn.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(seen, expected);
}

void MainWindowTest::menuStructure() {
    Harness h;
    QStringList bar;
    // A menu is listed under the name of its QMenu, whereas Demo has no menu and is listed under
    // its action's name. The action that opens a menu has another name, such as mnuFileMenu.
    for (QAction *a : h.window.menuBar()->actions())
        bar << (a->menu() ? a->menu()->objectName() : a->objectName()) + "=" + a->text();
    QCOMPARE(bar, (QStringList{"mnuFile=&File", "mnuDemo=&Demo", "mnuHelp=&Help"}));
    const auto items = [&](const char *menu) {
        QStringList out;
        for (QAction *a : h.find<QMenu>(menu)->actions()) {
            out << a->objectName() + "=" + (a->isSeparator() ? QStringLiteral("-") : a->text());
            // A shortcut adds an entry of its own right after its item, so one that appears,
            // changes or goes away makes the list differ.
            if (!a->shortcut().isEmpty()) out << "shortcut " + a->shortcut().toString();
        }
        return out;
    };
    QCOMPARE(items("mnuFile"),
             (QStringList{"mnuOpen=&Open...", "shortcut Ctrl+O", "mnuSaveAs=Save formatted &as...",
                          "shortcut Ctrl+Shift+S", "mnuHypFiles=-", "mnuPaste=Pa&ste",
                          "mnuFormat=&Format", "mnuAll=&Paste, Format, Copy", "mnuCopy=&Copy",
                          "mnuHyp=-", "mnuExit=E&xit"}));
    QCOMPARE(items("mnuHelp"), (QStringList{"mnuHowToUse=&How to use Orvalt", "mnuHyp1=-",
                                            "mnuAbout=A&bout Orvalt"}));
    QVERIFY(!h.action("mnuDemo")->menu());
    QVERIFY(h.action("mnuDemo")->shortcut().isEmpty());
}

// ---- commands reached through menus and keys ---------------------------------

void MainWindowTest::menuCommandsPressTheirButtons_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("button");  // the button whose click it is
    QTest::addColumn<QString>("window");  // the secondary window it shows
    QTest::newRow("mnuPaste") << "mnuPaste"
                              << "cmdPaste"
                              << "";
    QTest::newRow("mnuFormat") << "mnuFormat"
                               << "cmdFormat"
                               << "";
    QTest::newRow("mnuAll") << "mnuAll"
                            << "cmdAll"
                            << "";
    QTest::newRow("mnuCopy") << "mnuCopy"
                             << "cmdCopy"
                             << "";
    QTest::newRow("mnuExit") << "mnuExit"
                             << "cmdExit"
                             << "";
    // The only row with both a button and a window: the menu item clicks Help, and that click asks
    // for topic 1.
    QTest::newRow("mnuHowToUse") << "mnuHowToUse"
                                 << "cmdHelp"
                                 << "help 1";
    QTest::newRow("mnuDemo") << "mnuDemo"
                             << ""
                             << "demo";
    QTest::newRow("mnuAbout") << "mnuAbout"
                              << ""
                              << "about";
}

void MainWindowTest::menuCommandsPressTheirButtons() {
    QFETCH(QString, action);
    QFETCH(QString, button);
    QFETCH(QString, window);
    Harness h;
    std::unique_ptr<QSignalSpy> clicked;
    // The spy is made only for rows with a button, and before the action is triggered, since it
    // counts only the signals sent after it was made.
    if (!button.isEmpty())
        clicked = std::make_unique<QSignalSpy>(h.button(button.toLatin1()), &QPushButton::clicked);
    h.action(action.toLatin1())->trigger();
    if (clicked) QCOMPARE(clicked->count(), 1);
    // For the rows without a window this checks that none was shown.
    QCOMPARE(h.windows.shown, window.isEmpty() ? QStringList() : QStringList{window});
    // Until the secondary windows are plugged in their commands do nothing.
    h.tc.ctx.windows = nullptr;
    // There is nothing to compare after this; the step passes if a null pointer in the context
    // does not crash the command.
    h.action(action.toLatin1())->trigger();
}

void MainWindowTest::accessKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("button");  // the button it presses, or
    QTest::addColumn<QString>("menu");    // the menu it opens
    QTest::newRow("Alt+P") << int(Qt::Key_P) << "cmdAll"
                           << "";
    QTest::newRow("Alt+S") << int(Qt::Key_S) << "cmdPaste"
                           << "";
    QTest::newRow("Alt+C") << int(Qt::Key_C) << "cmdCopy"
                           << "";
    QTest::newRow("Alt+E") << int(Qt::Key_E) << "cmdExit"
                           << "";
    QTest::newRow("Alt+X") << int(Qt::Key_X) << "cmdExit"
                           << "";
    // Shared with a button, the letter opens the menu, where the same
    // letter then gives the button's command.
    QTest::newRow("Alt+F") << int(Qt::Key_F) << ""
                           << "mnuFile";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << ""
                           << "mnuHelp";
}

void MainWindowTest::accessKeys() {
    QFETCH(int, key);
    QFETCH(QString, button);
    QFETCH(QString, menu);
    Harness h;
    // The Alt+F row ends in Format, which does not call the formatter for an empty input box.
    h.box("txtIn")->setPlainText("select a,b from t");
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    int clicks = 0;
    for (auto *b : h.window.findChildren<QPushButton *>())
        connect(b, &QPushButton::clicked, this, [&, b] {
            // The expected button counts 1 and any other 100, so a total of 1 means one right
            // click and no wrong one. The menu rows expect no button by name, so there every click
            // counts 100.
            if (b->objectName() == button)
                ++clicks;
            else
                clicks += 100;
        });
    QTest::keyClick(&h.window, Qt::Key(key), Qt::AltModifier);
    // Waits, because an access key on a button may click it a moment after the key event.
    if (!button.isEmpty()) QTRY_COMPARE(clicks, 1);
    if (!menu.isEmpty()) {
        QMenu *m = h.find<QMenu>(menu.toLatin1());
        QTRY_VERIFY(m->isVisible());
        // The second letter goes to the open menu itself, where it picks Format or the help item.
        QTest::keyClick(m, menu == "mnuFile" ? Qt::Key_F : Qt::Key_H);
        QTRY_VERIFY(!m->isVisible());
        // Each menu leaves its trace elsewhere: Format in the count of formatter calls, Help in
        // the list of windows shown.
        QTRY_COMPARE(menu == "mnuFile" ? h.fake.calls : int(h.windows.shown.size()), 1);
        QCOMPARE(clicks, 100);  // the button, pressed through its menu command
    }
}

void MainWindowTest::enterPressesFormat_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("pressed");
    QTest::newRow("txtIn Return") << "txtIn" << int(Qt::Key_Return) << 0 << "cmdFormat";
    QTest::newRow("txtIn keypad Enter")
        << "txtIn" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "cmdFormat";
    // Left to itself the edit box would put a line separator into the text on Shift+Return, so the
    // window has to catch this key as well.
    QTest::newRow("txtIn Shift+Return")
        << "txtIn" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << "cmdFormat";
    QTest::newRow("txtOut Return") << "txtOut" << int(Qt::Key_Return) << 0 << "cmdFormat";
    QTest::newRow("txtErr Return") << "txtErr" << int(Qt::Key_Return) << 0 << "cmdFormat";
    QTest::newRow("cmdFormat Return") << "cmdFormat" << int(Qt::Key_Return) << 0 << "cmdFormat";
    // On a focused push button Enter presses that button, as Space does.
    QTest::newRow("cmdCopy Return") << "cmdCopy" << int(Qt::Key_Return) << 0 << "cmdCopy";
    QTest::newRow("cmdCopy Space") << "cmdCopy" << int(Qt::Key_Space) << 0 << "cmdCopy";
}

void MainWindowTest::enterPressesFormat() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, pressed);
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    h.box("txtIn")->setPlainText("select a,b from t");
    QWidget *target = h.window.findChild<QWidget *>(focus);
    target->setFocus();
    // Where cmdFormat is the expected button both spies watch it. For cmdCopy the first one shows
    // that the default button was not pressed as well.
    QSignalSpy format(h.button("cmdFormat"), &QPushButton::clicked);
    QSignalSpy other(h.button(pressed.toLatin1()), &QPushButton::clicked);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_COMPARE(other.count(), 1);
    QCOMPARE(format.count(), pressed == "cmdFormat" ? 1 : 0);
    QCOMPARE(h.fake.calls, pressed == "cmdFormat" ? 1 : 0);
    // The key itself typed nothing into the input box.
    QCOMPARE(h.text("txtIn"), QStringLiteral("select a,b from t"));
}

// With plain Enter taken by Format, Ctrl+Enter is how a line break is typed. The box holds it as
// one character, and text() gives it back as CR LF.
void MainWindowTest::ctrlEnterTypesLineBreakInInput() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    QPlainTextEdit *in = h.box("txtIn");
    in->setFocus();
    QTest::keyClicks(in, "select a");
    QTest::keyClick(in, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(in, "from t");
    QCOMPARE(h.text("txtIn"), QStringLiteral("select a\r\nfrom t"));
    QCOMPARE(h.fake.calls, 0);
}

void MainWindowTest::outputBoxesDiscardTyping_data() {
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const struct {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{"x", Qt::Key_X, {}},
                {"space", Qt::Key_Space, {}},
                {"Backspace", Qt::Key_Backspace, {}},
                {"Delete", Qt::Key_Delete, {}},
                {"Return", Qt::Key_Return, {}},
                {"Ctrl+H", Qt::Key_H, Qt::ControlModifier},
                {"Ctrl+M", Qt::Key_M, Qt::ControlModifier},
                {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
                {"Ctrl+X", Qt::Key_X, Qt::ControlModifier},
                {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier}};
    for (const char *box : {"txtOut", "txtErr"})
        for (const auto &k : keys)
            QTest::addRow("%s %s", box, k.name) << box << int(k.key) << int(k.mods);
}

void MainWindowTest::outputBoxesDiscardTyping() {
    QFETCH(QString, boxName);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    // Pasting by key in the edit box would read Qt's own clipboard, not the fake in the context,
    // so the text has to be put here for Ctrl+V and Shift+Insert to have something to insert.
    QApplication::clipboard()->setText("pasted");
    QPlainTextEdit *box = h.box(boxName.toLatin1());
    box->setPlainText("select a,\r\nfrom t");
    box->setFocus();
    QTextCursor c = box->textCursor();
    // Positions 3 to 5 select "ec" in "select".
    c.setPosition(3);
    c.setPosition(5, QTextCursor::KeepAnchor);  // a selection, so Delete would bite
    box->setTextCursor(c);
    // The box needs its focus and selection set before the key, or an unchanged text would prove
    // nothing.
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(h.text(boxName.toLatin1()), QStringLiteral("select a,\r\nfrom t"));
}

// The boxes refuse changes but must still let the user move, select and scroll, so the filter on
// their keys may not swallow everything.
void MainWindowTest::outputBoxesStillMoveAndSelect() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    for (const char *name : {"txtOut", "txtErr"}) {
        QPlainTextEdit *box = h.box(name);
        QString lines;
        // Sixty lines are more than either box can show, so the jump to the end has to scroll.
        for (int i = 0; i < 60; ++i) lines += QStringLiteral("line %1\n").arg(i);
        box->setPlainText(lines);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Down);
        QTest::keyClick(box, Qt::Key_Right);
        QCOMPARE(box->textCursor().position(), 8);
        QTest::keyClick(box, Qt::Key_End, Qt::ShiftModifier);
        // Selecting from position 8 to the end of the line leaves out the first letter.
        QCOMPARE(box->textCursor().selectedText(), QStringLiteral("ine 1"));
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(box->verticalScrollBar()->value() > 0);
    }
}

// ---- Format ----------------------------------------------------------------

void MainWindowTest::busyDuringFormatIdleAfter() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    const QStringList four = {"cmdFormat", "cmdAll", "cmdCopy", "cmdPaste"};
    QList<QWidget *> buttons;
    for (const QString &n : four) buttons << h.button(n.toLatin1());
    EnabledChanges changes(buttons);
    h.box("txtIn")->setPlainText("select a,b from t");
    bool queuedRan = false;
    // Queued before the click, so it can have run by the time of the library call only if the
    // window handles waiting events between the two. That is what lets the disabled buttons and
    // the hourglass be drawn.
    QTimer::singleShot(0, &h.window, [&] { queuedRan = true; });

    QStringList disabledInCall, enabledInCall;
    bool hourglass = false, pendingEventsRan = false;
    // Runs inside the fake's format(), the only moment when the busy state can be seen from
    // outside, and only stores what it sees for the checks after the click.
    h.fake.duringCall = [&] {
        for (auto *b : h.window.findChildren<QPushButton *>())
            (b->isEnabled() ? enabledInCall : disabledInCall) << b->objectName();
        // The menus and their items are meant to stay enabled. One that is not lands in the list
        // of disabled names and makes the comparison below fail.
        for (const char *m : {"mnuFileMenu", "mnuHelpMenu", "mnuDemo", "mnuFormat"})
            if (!h.action(m)->isEnabled()) disabledInCall << m;
        hourglass = busyPointer();
        pendingEventsRan = queuedRan;
    };
    h.button("cmdFormat")->click();

    QCOMPARE(h.fake.calls, 1);
    // Sorted because findChildren returns the buttons in the order they were created, which is not
    // what is tested.
    disabledInCall.sort();
    enabledInCall.sort();
    QCOMPARE(disabledInCall, (QStringList{"cmdAll", "cmdCopy", "cmdFormat", "cmdPaste"}));
    QCOMPARE(enabledInCall, (QStringList{"cmdExit", "cmdHelp"}));
    QVERIFY(hourglass);
    QVERIFY(pendingEventsRan);
    // The log shows that each button changes exactly twice, and that they are enabled again in the
    // order they were disabled.
    QCOMPARE(changes.log, (QStringList{"-cmdFormat", "-cmdAll", "-cmdCopy", "-cmdPaste",
                                       "+cmdFormat", "+cmdAll", "+cmdCopy", "+cmdPaste"}));
    for (QWidget *b : buttons) QVERIFY(b->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    // The window's own focus widget is asked, which does not depend on the window being active.
    QCOMPARE(h.window.focusWidget(), h.box("txtOut"));
}

void MainWindowTest::commandsDoNothingWhileBusy() {
    Harness h;
    h.box("txtIn")->setPlainText("select a,b from t");
    h.tc.clipboard.content = "clip";
    // The menu items stay enabled during a call, so the commands themselves must refuse to start.
    // If they did not, each nested Format would run this again from inside its own call.
    h.fake.duringCall = [&] {
        for (const char *m : {"mnuFormat", "mnuAll", "mnuPaste", "mnuCopy"}) h.action(m)->trigger();
        QTest::keyClick(h.box("txtIn"), Qt::Key_Return);
    };
    h.button("cmdFormat")->click();
    QCOMPARE(h.fake.calls, 1);
    QCOMPARE(h.tc.clipboard.content, QStringLiteral("clip"));
    // A count of clears is needed as well, since a clear followed by putting the same text back
    // would leave the content unchanged.
    QCOMPARE(h.tc.clipboard.clears, 0);
    QCOMPARE(h.text("txtIn"), QStringLiteral("select a,b from t"));
}

void MainWindowTest::libraryCallContract() {
    Harness h;
    h.box("txtIn")->setPlainText(u"select é,’\nfrom t"_qs);
    h.button("cmdFormat")->click();
    QCOMPARE(h.fake.calls, 1);
    // The capacity leaves out the closing NUL, so the buffers are 4096 and 1024 bytes, and the
    // fake copies one byte more than the capacity to show it.
    QCOMPARE(h.fake.sentTextCapacity, 4095);
    QCOMPARE(h.fake.sentErrorCapacity, 1023);
    QCOMPARE(h.fake.sentReserved, 0);
    // Windows-1252 text, the box's line break as CR LF, spaces up to 4095.
    const QByteArray statement("select \xE9,\x92\r\nfrom t");
    QCOMPARE(h.fake.sentText, statement + QByteArray(4095 - statement.size(), ' ') + '\0');
    // The error buffer too is sent full of spaces, so a library that reports nothing must empty it
    // by itself.
    QCOMPARE(h.fake.sentError, QByteArray(1023, ' ') + '\0');
    // The fake trims the filler and breaks after the comma, and the window turns the bytes back
    // into the characters that were typed.
    QCOMPARE(h.text("txtOut"), u"select é,\r\n       ’\r\nfrom t"_qs);
    QCOMPARE(h.text("txtErr"), QString());
    QCOMPARE(h.window.focusWidget(), h.box("txtOut"));
}

void MainWindowTest::lengthLimitIsOnBytesPassed_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("formatted");
    const QString cjk = u"名"_qs;  // three bytes in UTF-8
    QTest::newRow("4095 ascii") << QString(4095, 'a') << true;
    QTest::newRow("4096 ascii") << QString(4096, 'a') << false;
    // This letter is one byte in Windows-1252 but two in UTF-8, so the row passes only if the
    // limit is applied to the encoding really sent.
    QTest::newRow("4095 windows-1252") << QString(4095, QChar(0xE9)) << true;
    QTest::newRow("4096 windows-1252") << QString(4096, QChar(0xE9)) << false;
    // 1365 * 3 is exactly 4095 bytes; the single letter added in the next row goes over it.
    QTest::newRow("1365 x 3 utf-8 bytes") << cjk.repeated(1365) << true;
    QTest::newRow("1365 x 3 + 1 utf-8 bytes") << cjk.repeated(1365) + "a" << false;
    // The break is one character in the box but is sent as CR LF: 4093 + 2 = 4095 fits, 4094 + 2 =
    // 4096 does not.
    QTest::newRow("line break counts two") << QString(4093, 'a') + "\n" << true;
    QTest::newRow("line break counts two, over") << QString(4094, 'a') + "\n" << false;
}

void MainWindowTest::lengthLimitIsOnBytesPassed() {
    QFETCH(QString, input);
    QFETCH(bool, formatted);
    Harness h;
    // Accepts any text and leaves it as it is, so only the window's own limit decides the outcome.
    h.fake.behaviour = [](char *, char *error) -> std::int16_t {
        error[0] = '\0';
        return 0;
    };
    h.box("txtIn")->setPlainText(input);
    h.button("cmdFormat")->click();
    QCOMPARE(h.fake.calls, formatted ? 1 : 0);
    QCOMPARE(h.tc.messages.shown.size(), formatted ? 0 : 1);
    // Whether the statement fills the buffer or spaces do, the first NUL comes right after 4095
    // bytes.
    if (formatted) QCOMPARE(h.fake.sentText.indexOf('\0'), 4095);
}

void MainWindowTest::tooLongShowsMessage() {
    Harness h;
    h.box("txtIn")->setPlainText(QString(5000, 'x'));
    h.box("txtOut")->setPlainText("earlier output");
    h.box("txtErr")->setPlainText("earlier report");
    h.button("cmdFormat")->click();
    QCOMPARE(h.fake.calls, 0);
    QCOMPARE(h.tc.messages.shown.size(), 1);
    const ShownMessage &m = h.tc.messages.shown.front();
    QCOMPARE(m.text, tooLongMessage());
    QCOMPARE(m.title,
             QStringLiteral("The input string is too long for the current executable settings!"));
    QCOMPARE(m.buttons, Buttons::kOk);
    QCOMPARE(m.icon, Icon::kExclamation);
    // The report goes to the error box as well as to the message, so it can still be read once the
    // message is closed.
    QCOMPARE(h.text("txtErr"), tooLongMessage());
    // Format on its own leaves the earlier result standing; only the combined Paste, Format, Copy
    // empties the output box first.
    QCOMPARE(h.text("txtOut"), QStringLiteral("earlier output"));
    QCOMPARE(h.text("txtIn"), QString(5000, 'x'));
    QCOMPARE(h.window.focusWidget(), h.box("txtOut"));
    QVERIFY(h.button("cmdFormat")->isEnabled());

    // While the box waits for the user the buttons stay disabled, and it
    // has the normal pointer on top of the hourglass.
    ObservingMessageBoxes observing;
    // A second context is needed because the harness's own message boxes record only what they
    // were told, not the state of the pointer.
    AppContext ctx{observing, h.tc.clipboard, h.tc.end, nullptr, nullptr, {}};
    FakeFormatter fake;
    MainWindow window(ctx, fake);
    // The shortest input that is too long.
    window.findChild<QPlainTextEdit *>("txtIn")->setPlainText(QString(4096, 'x'));
    window.findChild<QPushButton *>("cmdFormat")->click();
    QCOMPARE(observing.texts, QStringList{tooLongMessage()});
    // An hourglass left on top would give WaitCursor, and no override at all BitmapCursor.
    QCOMPARE(observing.cursor, Qt::ArrowCursor);
    // Each pointer that was set must be taken off again; one left behind would stay for the whole
    // application and disturb later tests.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void MainWindowTest::emptyInputChangesNothing() {
    Harness h;
    h.box("txtOut")->setPlainText("earlier output");
    h.box("txtErr")->setPlainText("earlier report");
    h.fake.problem = FormatterProblem{"liborvalt16.so", "missing"};  // not even looked at
    h.button("cmdFormat")->click();
    // The input is looked at before the library is bound, so a missing library is not reported
    // when there is nothing to format.
    QCOMPARE(h.fake.binds, 0);
    QCOMPARE(h.fake.calls, 0);
    QVERIFY(h.tc.messages.shown.isEmpty());
    QCOMPARE(h.text("txtIn"), QString());
    QCOMPARE(h.text("txtOut"), QStringLiteral("earlier output"));
    QCOMPARE(h.text("txtErr"), QStringLiteral("earlier report"));
    QVERIFY(h.button("cmdFormat")->isEnabled());
}

void MainWindowTest::refusedStatementShowsItsTextAndReport_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("short") << "with x as (select 1) select * from x";
    // The statement ends in three spaces of its own with the filler right behind them. Trimming
    // the end of the buffer would lose those three, so the length that was typed has to be
    // remembered.
    QTest::newRow("own trailing spaces kept") << "begin transaction   ";
    QTest::newRow("two lines") << "begin\r\ntransaction";
    // 6 + 4089 bytes fill the buffer, so here there is no filler to remove.
    QTest::newRow("4095 bytes") << "begin " + QString(4089, 'x');
    // One character fits Windows-1252 and the other does not, so the text goes out as UTF-8 and
    // must be read back as UTF-8.
    QTest::newRow("outside ASCII") << u"begin \u00e9\u540d"_qs;
}

void MainWindowTest::refusedStatementShowsItsTextAndReport() {
    // The filler spaces belong to the call: the statement comes back as it
    // was typed, without them.
    QFETCH(QString, statement);
    Harness h;
    // Leaves the text buffer untouched, writes its report and returns -2.
    h.fake.behaviour = &FakeFormatter::refuse;
    h.box("txtIn")->setPlainText(statement);
    h.button("cmdFormat")->click();
    QCOMPARE(h.fake.calls, 1);
    QCOMPARE(h.text("txtOut"), statement);
    QCOMPARE(h.text("txtErr"), QString::fromLatin1(kRefusal));
    // A refusal is an ordinary answer of the library: it shows in the error box and does not
    // interrupt with a message.
    QVERIFY(h.tc.messages.shown.isEmpty());
    QCOMPARE(h.window.focusWidget(), h.box("txtOut"));
}

void MainWindowTest::errorBoxClearedByLaterSuccess() {
    Harness h;
    h.fake.behaviour = &FakeFormatter::refuse;
    h.box("txtIn")->setPlainText("update");
    h.button("cmdFormat")->click();
    QCOMPARE(h.text("txtErr"), QString::fromLatin1(kRefusal));
    // An empty behaviour makes the fake fall back to breakAfterCommas.
    h.fake.behaviour = nullptr;
    h.box("txtIn")->setPlainText("select a,b from t");
    h.button("cmdFormat")->click();
    QCOMPARE(h.text("txtErr"), QString());
    // This is the fake's form, which breaks only after commas; the real library also starts a new
    // line before "from".
    QCOMPARE(h.text("txtOut"), QStringLiteral("select a,\r\n       b from t"));
}

void MainWindowTest::unavailableLibraryIsReported() {
    Harness h;
    // bind() hands this back, and the window must then stop before the call.
    h.fake.problem = FormatterProblem{"/opt/orvalt/liborvalt16.so", "The file is damaged."};
    h.box("txtIn")->setPlainText("select a,b from t");
    h.box("txtOut")->setPlainText("earlier output");
    h.box("txtErr")->setPlainText("earlier report");
    h.button("cmdFormat")->click();
    QCOMPARE(h.fake.calls, 0);
    QCOMPARE(h.tc.messages.shown.size(), 1);
    const ShownMessage &m = h.tc.messages.shown.front();
    QVERIFY2(m.text.contains("/opt/orvalt/liborvalt16.so"), qPrintable(m.text));
    QVERIFY2(m.text.contains("The file is damaged."), qPrintable(m.text));
    QCOMPARE(m.icon, Icon::kExclamation);
    QCOMPARE(h.text("txtIn"), QStringLiteral("select a,b from t"));
    QCOMPARE(h.text("txtOut"), QStringLiteral("earlier output"));
    // Unlike input that is too long, a library that cannot be used is told in the message only,
    // and all three boxes stay as they were.
    QCOMPARE(h.text("txtErr"), QStringLiteral("earlier report"));
    QVERIFY(h.button("cmdFormat")->isEnabled());
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

void MainWindowTest::boxTextKeepsEveryCharacter() {
    // What the boxes give back is exactly what went in: no-break spaces,
    // tabs and line separators included, CR LF as the line break.
    Harness h;
    // Holds the characters an edit box is apt to change when its text is read, and ends in a blank
    // and a line break that trimming would remove.
    const QString text = u"select\u00A0a,\tb\r\n  from\u2028t \r\n"_qs;
    h.tc.clipboard.content = text;
    h.button("cmdPaste")->click();
    QCOMPARE(h.text("txtIn"), text);
    h.fake.behaviour = [](char *, char *error) -> std::int16_t {
        error[0] = '\0';
        return 0;
    };
    h.button("cmdFormat")->click();
    // The text never has more than two spaces in a row, so the first run of three is where the
    // filler begins. A sample text with three would be cut too early.
    const QByteArray bytes = h.fake.sentText.left(h.fake.sentText.indexOf("   "));
    QCOMPARE(bytes, text.toUtf8());  // U+2028 has no Windows-1252 code
}

// ---- clipboard ---------------------------------------------------------------

void MainWindowTest::pasteFormatCopy_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("behaviour");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QString>("result");  // in txtOut, and on the clipboard when copied
    QTest::newRow("formatted") << "select a,b from t"
                               << "" << true << "select a,\r\n       b from t";
    // A refused statement was still given to the library, so it is copied back, as it was pasted.
    QTest::newRow("refused") << "drop table t"
                             << "refuse" << true << "drop table t";
    QTest::newRow("too long") << QString(4096, 'y') << "" << false << "";
    // An empty paste counts as not formatted: the output box is emptied, but the clipboard is not
    // cleared.
    QTest::newRow("empty clipboard") << ""
                                     << "" << false << "";
    QTest::newRow("library unavailable") << "select a from t"
                                         << "unbound" << false << "";
}

void MainWindowTest::pasteFormatCopy() {
    // Only what the library was given goes back to the clipboard; after any
    // other statement the clipboard keeps what the user copied, and the
    // output box shows no earlier statement's result.
    QFETCH(QString, clipboard);
    QFETCH(QString, behaviour);
    QFETCH(bool, copied);
    QFETCH(QString, result);
    Harness h;
    // Set before the first Format, so both the earlier statement and the pasted one meet the same
    // behaviour.
    if (behaviour == "refuse") h.fake.behaviour = &FakeFormatter::refuse;
    if (behaviour == "unbound") h.fake.problem = FormatterProblem{"liborvalt16.so", "missing"};
    h.box("txtIn")->setPlainText("select earlier from t");
    h.button("cmdFormat")->click();
    // Makes sure there is an earlier result that the combined command has to remove. Without a
    // library there can be none.
    QVERIFY(!h.text("txtOut").isEmpty() || behaviour == "unbound");
    h.tc.clipboard.content = clipboard;
    h.button("cmdAll")->click();
    // Pasting comes first and happens in every row, also when the clipboard is empty or the
    // statement cannot be formatted.
    QCOMPARE(h.text("txtIn"), clipboard);
    QCOMPARE(h.text("txtOut"), result);
    // One clear for a copy and none otherwise, so the clipboard is not touched before it is known
    // that there is something to put there.
    QCOMPARE(h.tc.clipboard.clears, copied ? 1 : 0);
    QCOMPARE(h.tc.clipboard.content, copied ? result : clipboard);
    QCOMPARE(h.window.focusWidget(), h.box("txtOut"));
}

// Copy used alone takes the output box as it is: with nothing in it the clipboard ends up empty,
// and its former content is lost.
void MainWindowTest::copyWithEmptyOutput() {
    Harness h;
    h.tc.clipboard.content = "previous";
    h.button("cmdCopy")->click();
    QCOMPARE(h.tc.clipboard.clears, 1);
    QCOMPARE(h.tc.clipboard.content, QString());
}

void MainWindowTest::pasteWithoutText() {
    Harness h;
    h.box("txtIn")->setPlainText("earlier input");
    // The fake clipboard starts out empty. Paste replaces the input with that and does not keep
    // the old text.
    h.button("cmdPaste")->click();
    QCOMPARE(h.text("txtIn"), QString());
}

void MainWindowTest::exitClosesWindow() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    h.button("cmdExit")->click();
    QVERIFY(!h.window.isVisible());
    // Exit only closes the window and leaves the rest to the event loop. A call to endNow() would
    // be counted here and would also throw.
    QCOMPARE(h.tc.end.ends, 0);
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
