// frmMore: the version line and the version text it publishes, the ways to
// close it, the layout from its proportions, the sample drawing, and a
// failure while it loads.
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

#include "shared/errors.h"
#include "window_test_support.h"
#include "windows/intro_window.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {

// A profile service that fails the way the run-time does.
class FailingProfiles final : public ProfileStore {
  public:
    int getString(const QString &, const QString &, const QString &, QString &, int,
                  const QString &) override {
        // Throws instead of returning the given default, so the failure surfaces in the middle of
        // whatever is reading a setting. loadFailureIsFatal depends on this to make the
        // IntroWindow constructor itself fail.
        throw RunTimeFailure(7, "Out of memory");
    }
    bool writeString(const QString &, const QString &, const QString &, const QString &,
                     Finish) override {
        return false;
    }
};

// Maps the widget's top-left corner to its top-level window, so that layout() can compare widgets
// with different parents in one coordinate system. As with any QRect, right() is left() + width()
// - 1, which is why the comparisons there allow a pixel.
QRect inWindow(const QWidget *w) {
    return QRect(w->mapTo(w->window(), QPoint()), w->size());
}

}  // namespace

class TstIntroWindow : public QObject {
    Q_OBJECT

  private slots:
    void versionLine_data();
    void versionLine();
    void versionFromSettings_data();
    void versionFromSettings();
    void closes_data();
    void closes();
    void nothingElseCloses();
    void layout();
    void sampleDrawing_data();
    void sampleDrawing();
    void loadFailureIsFatal();
};

void TstIntroWindow::versionLine_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << ""
                          << "Version 1.0"
                          << "Version 1.0  (16-bit)";
    QTest::newRow("given") << "2.5"
                           << "Version 2.5"
                           << "Version 2.5  (16-bit)";
}

// Needs no window or context: both functions work on the value alone, and the line is the text
// plus two blanks and "(16-bit)".
void TstIntroWindow::versionLine() {
    QFETCH(QString, value);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(introVersionText(value), text);
    QCOMPARE(introVersionLine(value), line);
}

void TstIntroWindow::versionFromSettings_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("published");
    QTest::newRow("a version") << QByteArray("[Registration]\r\nVersion=2.5\r\n")
                               << "Version 2.5  (16-bit)"
                               << "Version 2.5";
    // A key with an empty value and a missing key must both end at version 1.0, in the label as
    // well as in the published text.
    QTest::newRow("empty value") << QByteArray("[Registration]\r\nVersion=\r\n")
                                 << "Version 1.0  (16-bit)"
                                 << "Version 1.0";
    QTest::newRow("no such key") << QByteArray("[Warning]\r\nDisplay=YES\r\n")
                                 << "Version 1.0  (16-bit)"
                                 << "Version 1.0";
}

void TstIntroWindow::versionFromSettings() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, line);
    QFETCH(QString, published);
    TestContext t;
    SettingsFile file;
    // The file must be written and signed before the window exists: the label and VersionText are
    // compared right after construction, without a show() in between.
    file.write(t.ctx, settings);
    IntroWindow w(t.ctx);
    QCOMPARE(w.findChild<QLabel *>("lblVersion")->text(), line);
    QCOMPARE(t.ctx.values.VersionText, published);
    // Falling back to the default version is not an error, so no message box may appear in any of
    // the rows.
    QCOMPARE(t.messages.shown.size(), 0);
}

// "enter" and "space" are key presses handled separately in closes(); the other values are object
// names that closes() passes to findChild, so they must match the names set in the window.
void TstIntroWindow::closes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Go") << "cmdGo";
    QTest::newRow("Space on Go") << "space";
    QTest::newRow("title") << "lblTitle";
    QTest::newRow("subtitle") << "lblSubTitle";
    QTest::newRow("title panel") << "sspTitle";
}

void TstIntroWindow::closes() {
    QFETCH(QString, how);
    TestContext t;
    SettingsFile file;
    file.write(t.ctx, "[Registration]\r\nVersion=1.0\r\n");
    IntroWindow w(t.ctx);
    QVERIFY(showActive(&w));
    // The button must hold the focus from the start, because the Space case sends its key to
    // whichever widget has it.
    QCOMPARE(QApplication::focusWidget(), w.findChild<QPushButton *>("cmdGo"));
    // Enter goes to the dialog rather than to the button. Clicks land at (3, 3) of the named
    // widget instead of its centre, which is where QTest clicks by default.
    if (how == "enter")
        QTest::keyClick(&w, Qt::Key_Return);
    else if (how == "space")
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    else
        QTest::mouseClick(w.findChild<QWidget *>(how), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(!w.isVisible());
    // Being hidden is not enough: the window has to end as an accepted dialog, whichever way it
    // was closed.
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

void TstIntroWindow::nothingElseCloses() {
    TestContext t;
    SettingsFile file;
    file.write(t.ctx, "[Registration]\r\nVersion=1.0\r\n");
    IntroWindow w(t.ctx);
    QVERIFY(showActive(&w));
    // A plain QDialog is rejected by Escape and by close(), so both need handling in the window to
    // leave it open. The single check at the end covers all four attempts, since nothing here
    // would show the window again after one of them closed it.
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close();
    QTest::mouseClick(w.findChild<QWidget *>("pctPicture"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QWidget *>("lblDevelopers"), Qt::LeftButton);
    QVERIFY(w.isVisible());
}

void TstIntroWindow::layout() {
    TestContext t;
    SettingsFile file;
    file.write(t.ctx, "[Registration]\r\nVersion=1.0\r\n");
    IntroWindow w(t.ctx);
    QVERIFY(showActive(&w));
    const Twips tw = Twips::ofScreen();
    // A twip is 1/1440 inch, so 9216 by 6912 twips is 6.4 by 4.8 inches. The expected size goes
    // through the same Twips conversion as the button size below, so no pixel count is tied to one
    // screen resolution.
    QCOMPARE(w.size(), tw.size(9216, 6912));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(qAbs(w.geometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w.geometry().center().y() - screen.center().y()) <= 1);

    // The name must be that of an existing child: inWindow uses the pointer findChild returns
    // without testing it for null.
    const auto at = [&](const char *name) { return inWindow(w.findChild<QWidget *>(name)); };
    const QRect outer = at("sspOuter"), frame = at("ssfOuter"), title = at("sspTitle");
    const QRect picture = at("pctPicture"), go = at("cmdGo"), version = at("lblVersion");
    const QRect developers = at("lblDevelopers");
    // The frame is inset by 6% of the panel's width and 7% of its height. For a panel 600 pixels
    // wide that is 36 pixels, give or take one for rounding.
    QVERIFY(qAbs((frame.left() - outer.left()) - 0.06 * outer.width()) <= 1);
    QVERIFY(qAbs((frame.top() - outer.top()) - 0.07 * outer.height()) <= 1);
    // Both differences are negative insets, so this asks for equal margins left and right. With
    // the panel from 0 to 599 and the frame from 36 to 563, it compares 563 - 599 = -36 with 0 -
    // 36 = -36.
    QVERIFY(qAbs(frame.right() - outer.right() - (outer.left() - frame.left())) <= 1);
    QCOMPARE(go.size(), tw.size(1200, 330));
    QVERIFY(qAbs(go.right() - picture.right()) <= 1);  // right-aligned
    QVERIFY(picture.top() > developers.bottom());      // below the taglines
    QVERIFY(title.top() > developers.bottom());
    QVERIFY(title.left() < frame.left() && title.right() > frame.left());  // straddles
    QVERIFY(version.top() >= title.bottom() && version.bottom() <= frame.bottom());
    QVERIFY(go.bottom() < frame.bottom());
    // The title panel hides nothing of the drawing.
    auto *pct = w.findChild<QWidget *>("pctPicture");
    QVERIFY(title.top() >= picture.top() + sampleBottom(pct->size(), pct->font()));
}

void TstIntroWindow::sampleDrawing_data() {
    QTest::addColumn<QSize>("area");
    // Takes the real drawing size from a window that is built but never shown, so the layout has
    // to be complete after construction. The size is copied out before the window, its context and
    // its settings file go away.
    const QSize designed = [] {
        TestContext t;
        SettingsFile file;
        file.write(t.ctx, "[Registration]\r\nVersion=1.0\r\n");
        IntroWindow w(t.ctx);
        return w.findChild<QWidget *>("pctPicture")->size();
    }();
    QTest::newRow("as laid out") << designed;
    QTest::newRow("twice as large") << designed * 2;
}

void TstIntroWindow::sampleDrawing() {
    QFETCH(QSize, area);
    const QFont font = designFont("MS Sans Serif", 12);
    const QFontMetricsF fm(font);
    // The drawing is placed on a grid of 32 by 32 units: an area of 640 by 320 has units of 20 by
    // 10 pixels, and the first run starts at (20, 10).
    const qreal ux = area.width() / 32.0, uy = area.height() / 32.0;
    const QVector<SampleRun> runs = sampleRuns(area, font);

    QCOMPARE(runs.first().text, QString("Select "));
    QCOMPARE(runs.first().topLeft, QPointF(ux, uy));  // as far down as it is in
    QCOMPARE(runs.last().text, QString("Cut... Paste... Click... Done..."));
    QCOMPARE(runs.last().topLeft.y(), uy + 11 * fm.height());
    // Indexed by text, so a later run with the same text replaces an earlier one. A text that is
    // missing yields x = 0 in the lookups below and fails the comparison with column 19.
    QHash<QString, QPointF> at;
    for (const SampleRun &run : runs) {
        at.insert(run.text, run.topLeft);
        QCOMPARE(run.color, run.line == 12 ? QColor(0, 0, 255) : QColor(192, 192, 192));
        QVERIFY2(run.topLeft.x() + fm.horizontalAdvance(run.text) <= area.width(),
                 qPrintable(run.text));
        QCOMPARE(run.topLeft.y(), uy + (run.line - 1) * fm.height());
        // Every column is a whole number of units.
        QVERIFY(qAbs(run.topLeft.x() / ux - qRound(run.topLeft.x() / ux)) < 1e-6);
    }
    QVERIFY(sampleBottom(area, font) <= area.height());
    QCOMPARE(at["(select max(t3.field3)"].x(), 19 * ux);
    QCOMPARE(at["from table3 t3"].x(), 19 * ux);
    const qreal select = at["t1.field1, t2.field2"].x();
    QCOMPARE(at["t1.key1=t2.key2"].x(), select);
    QVERIFY(select >= ux + fm.horizontalAdvance("Select ") &&
            select >= ux + fm.horizontalAdvance("where "));
    // One unit further left would collide with at least one of the two keywords, so the column is
    // the first whole unit that clears both. With units of 20 and keywords ending at 75 and 70,
    // column 80 passes, since 60 is too small, while 100 fails because 80 would have done.
    QVERIFY(select - ux < ux + fm.horizontalAdvance("where ") ||
            select - ux < ux + fm.horizontalAdvance("Select "));  // just after, not further
    QVERIFY(at["table1 t1,"].x() >= ux + fm.horizontalAdvance("from "));
    // The longest text before the subquery must end before column 19, where the subquery begins.
    QVERIFY(select + fm.horizontalAdvance("and t1.field1 = ") <= 19 * ux);
}

void TstIntroWindow::loadFailureIsFatal() {
    TestContext t;
    SettingsFile file;
    // The settings file is valid, so the only thing that can go wrong is the profile service put
    // in place below.
    file.write(t.ctx, "[Registration]\r\nVersion=1.0\r\n");
    FailingProfiles profiles;
    PlatformServices platform;
    platform.profiles = &profiles;
    t.ctx.platform = &platform;
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, IntroWindow w(t.ctx));
    // The failure ends the program once and shows one message, which must name the routine that
    // failed. A second end or message would mean that the error was handled twice on its way out.
    QCOMPARE(t.end.ends, 1);
    QCOMPARE(t.messages.shown.size(), 1);
    QVERIFY(t.messages.shown[0].text.contains("FormMoreLoad"));
}

QTEST_MAIN(TstIntroWindow)
#include "tst_intro_window.moc"
