// frmAbout: the system lines from the platform's facts, the layout measured
// from the font and its growth with a larger one, the version line, and an
// icon file that is missing or unreadable.
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "window_test_support.h"
#include "windows/about_window.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {

// Fixed system lines for the layout tests, so that the measured widths do not depend on the
// machine.
const QStringList kSampleLines{"386 Enhanced Mode", "Free Memory: 2048 KB",
                               "Math Co-processor: Present"};

// Computes a layout from font metrics alone, without a window. All inputs but the font size and
// the version text are fixed, so a difference between two results comes from one of these.
AboutLayout layoutIn(qreal points, const QString &version = "Version 1.0") {
    return layoutAbout(QFontMetricsF(designFont("DejaVu Sans", points)), QSizeF(32, 32), 22,
                       version, kSampleLines);
}

// The label is found by its object name and used without a test for null, so the names of the
// labels in the window are something these tests rely on.
QString label(QWidget &w, const char *name) {
    return w.findChild<QLabel *>(name)->text();
}

}  // namespace

// The text and layout functions are tested directly with made-up values; the tests that build an
// AboutWindow then check that the window really uses them.
class TstAboutWindow : public QObject {
    Q_OBJECT

  private slots:
    void systemLines_data();
    void systemLines();
    void showsTheMachineAndTheVersion();
    void layoutFitsItsTexts_data();
    void layoutFitsItsTexts();
    void growsWithTheFont();
    void emptyVersionKeepsItsLine();
    void icon_data();
    void icon();
};

void TstAboutWindow::systemLines_data() {
    QTest::addColumn<bool>("enhanced");
    QTest::addColumn<quint64>("freeBytes");
    QTest::addColumn<bool>("coprocessor");
    QTest::addColumn<QStringList>("lines");
    // Bytes are shown as whole units of 1024: 2097152 / 1024 = 2048.
    QTest::newRow("2 MB, enhanced, FPU")
        << true << quint64(2097152) << true
        << QStringList{"386 Enhanced Mode", "Free Memory: 2048 KB", "Math Co-processor: Present"};
    QTest::newRow("1 KB, standard, none")
        << false << quint64(1024) << false
        << QStringList{"Standard Mode", "Free Memory: 1 KB", "Math Co-processor: None"};
    // The division drops the remainder, so 1023 bytes become 0 KB and are not rounded up to 1.
    QTest::newRow("under 1 KB drops to 0")
        << true << quint64(1023) << false
        << QStringList{"386 Enhanced Mode", "Free Memory: 0 KB", "Math Co-processor: None"};
    // 6 * 1024 * 1024 * 1024 is 6442450944, more than 32 bits hold, and gives 6291456 KB. Starting
    // with quint64(6) makes the whole product 64 bits wide.
    QTest::newRow("beyond 32 bits, no grouping")
        << true << quint64(6) * 1024 * 1024 * 1024 << true
        << QStringList{"386 Enhanced Mode", "Free Memory: 6291456 KB",
                       "Math Co-processor: Present"};
}

void TstAboutWindow::systemLines() {
    QFETCH(bool, enhanced);
    QFETCH(quint64, freeBytes);
    QFETCH(bool, coprocessor);
    QFETCH(QStringList, lines);
    QCOMPARE(aboutSystemLines(SystemFacts{enhanced, freeBytes, coprocessor}), lines);
}

void TstAboutWindow::showsTheMachineAndTheVersion() {
    TestContext t;
    FakeSystemInfo system;
    system.facts = {false, 2097152, false};
    PlatformServices platform;
    platform.system = &system;
    // The made-up facts and the version have to be in the context before the window is built from
    // it below.
    t.ctx.platform = &platform;
    t.ctx.values.VersionText = "Version 2.5";
    AboutWindow w(t.ctx);
    QVERIFY(showActive(&w));
    QCOMPARE(w.windowTitle(), QString("About 16 bit Orvalt"));
    // The 27 blanks after the name belong to the label's text and count in the comparison.
    QCOMPARE(label(w, "lblTitle"), "Orvalt." + QString(27, ' '));
    QCOMPARE(label(w, "lblVer"), QString("Version 2.5"));
    QCOMPARE(label(w, "lblMode0"), QString("Standard Mode"));
    QCOMPARE(label(w, "lblMode1"), QString("Free Memory: 2048 KB"));
    QCOMPARE(label(w, "lblMode2"), QString("Math Co-processor: None"));
    QCOMPARE(w.size(), w.layout().client.toSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The centres are whole pixels, so an odd or even size may shift them by one.
    QVERIFY(qAbs(w.frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(w.frameGeometry().center().y() - screen.center().y()) <= 1);
    QTest::mouseClick(w.findChild<QPushButton *>("cmdOK"), Qt::LeftButton);
    QVERIFY(!w.isVisible());
}

void TstAboutWindow::layoutFitsItsTexts_data() {
    QTest::addColumn<qreal>("points");
    QTest::newRow("8 pt") << 8.0;
    QTest::newRow("14 pt") << 14.0;
}

void TstAboutWindow::layoutFitsItsTexts() {
    QFETCH(qreal, points);
    const QFontMetricsF fm(designFont("DejaVu Sans", points));
    const AboutLayout l = layoutIn(points);
    const QRectF client(QPointF(0, 0), l.client);
    // Every part must lie wholly inside the client area, at the small and at the large font size.
    for (const QRectF &r : {l.icon, l.title, l.ok, l.version, l.lines[0], l.lines[1], l.lines[2]})
        QVERIFY(client.contains(r));
    QVERIFY(l.ok.left() > l.title.right());  // the button right of the title
    QCOMPARE(l.ok.top(), l.title.top());
    QVERIFY(l.title.width() > fm.horizontalAdvance(kAboutTitle));
    // The separating line runs strictly between the version and the first system line and touches
    // neither.
    QVERIFY(l.separator.y1() > l.version.bottom() && l.separator.y1() < l.lines[0].top());
    for (int i = 0; i < 3; ++i) {
        QVERIFY(l.lines[i].width() > fm.horizontalAdvance(kSampleLines[i]));
        // The system lines follow each other without a gap. QRectF's bottom is top plus height, so
        // the two edges can be compared for equality.
        if (i) QCOMPARE(l.lines[i].top(), l.lines[i - 1].bottom());
    }
    // One line height below the last system line, and the icon's margin
    // right of the button.
    QCOMPARE(l.client.height(), l.lines[2].bottom() + l.lines[2].height());
    QCOMPARE(l.client.width(), l.ok.right() + l.icon.left());
}

void TstAboutWindow::growsWithTheFont() {
    // Doubling the font size must enlarge or move each part checked below; a size fixed in pixels
    // would leave the two values equal.
    const AboutLayout small = layoutIn(8), large = layoutIn(16);
    QVERIFY(large.title.width() > small.title.width());
    QVERIFY(large.title.height() > small.title.height());
    QVERIFY(large.ok.width() > small.ok.width());
    QVERIFY(large.ok.left() > small.ok.left());
    QVERIFY(large.lines[2].top() > small.lines[2].top());
    QVERIFY(large.client.width() > small.client.width());
    QVERIFY(large.client.height() > small.client.height());

    // The window itself follows the program's font.
    TestContext t;
    t.ctx.values.FontChecked = "Yes";
    t.ctx.values.ChosenFontName = "DejaVu Sans";
    t.ctx.values.ChosenFontSize = "8";
    AboutWindow eight(t.ctx);
    // The size changes after the first window is built, and that window must keep its own. Both
    // are compared only once they exist side by side.
    t.ctx.values.ChosenFontSize = "16";
    AboutWindow sixteen(t.ctx);
    QVERIFY(sixteen.width() > eight.width());
    QVERIFY(sixteen.height() > eight.height());
    QVERIFY(sixteen.findChild<QPushButton *>("cmdOK")->x() >
            sixteen.findChild<QLabel *>("lblTitle")->geometry().right());
}

// An empty version text still takes a full line, so the separator and what lies below it do not
// move.
void TstAboutWindow::emptyVersionKeepsItsLine() {
    const AboutLayout empty = layoutIn(8, ""), given = layoutIn(8);
    QVERIFY(empty.version.width() > 0);  // four spaces wide
    QCOMPARE(empty.version.height(), given.version.height());
    QCOMPARE(empty.separator.y1(), given.separator.y1());
}

void TstAboutWindow::icon_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("beside the program") << "present";
    QTest::newRow("missing") << "missing";
    QTest::newRow("unreadable") << "garbage";
}

void TstAboutWindow::icon() {
    QFETCH(QString, kind);
    TestContext t;
    QTemporaryDir dir;
    QString file;  // empty: the program's own directory
    if (kind == "missing") file = dir.path() + "/orvalt16.ico";
    if (kind == "garbage") {
        file = dir.path() + "/orvalt16.ico";
        // The file object lives only in this block, so it is closed and its text is on disk before
        // the window below tries to load it as an icon.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no icon");
    }
    AboutWindow w(t.ctx, nullptr, file);
    // Built without a file name, so it takes the icon beside the program and gives the positions
    // to compare with.
    AboutWindow reference(t.ctx);
    const QLabel *image = w.findChild<QLabel *>("imgIco");
    if (kind == "present") {
        QVERIFY(!image->pixmap().isNull());
        QCOMPARE(image->pixmap().size(), QSize(32, 32));
    } else {
        // An icon that cannot be loaded leaves an empty image, and the window still opens.
        QVERIFY(image->pixmap().isNull());
    }
    // The rest of the box stays where it would be with the icon.
    QCOMPARE(image->geometry(), reference.findChild<QLabel *>("imgIco")->geometry());
    QCOMPARE(w.findChild<QLabel *>("lblTitle")->geometry(),
             reference.findChild<QLabel *>("lblTitle")->geometry());
    QCOMPARE(w.size(), reference.size());
}

QTEST_MAIN(TstAboutWindow)
#include "tst_about_window.moc"
