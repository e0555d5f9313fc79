// Every window of the program at the screen's scale, on a real X server
// whose Xft.dpi the calling script set (ORVALT_TEST_DPI says to what): in
// device pixels each window is its design size times dpi / 96, and each
// control's text as many pixels high as its point size at that dpi.
#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "fakes.h"
#include "mainwindow/format_request.h"
#include "mainwindow/main_window.h"
#include "settings_dir.h"
#include "shared/settings.h"
#include "windows/about_window.h"
#include "windows/demo_window.h"
#include "windows/features_window.h"
#include "windows/help_window.h"
#include "windows/intro_window.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {

// The controls that show text in a font of their own.
bool showsText(const QWidget *w) {
    if (const auto *l = qobject_cast<const QLabel *>(w)) return !l->text().isEmpty();
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QPlainTextEdit *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QListWidget *>(w) ||
           qobject_cast<const QGroupBox *>(w) || qobject_cast<const QMenuBar *>(w) ||
           qobject_cast<const SamplePicture *>(w);
}

struct Measured {
    QSize devicePixels;  // the window's size on the screen
    QStringList wrongFonts;
    int fonts = 0;  // controls whose text was measured
};

Measured measure(QWidget *window, int dpi) {
    Measured m;
    const qreal ratio = window->devicePixelRatioF();
    m.devicePixels = (QSizeF(window->size()) * ratio).toSize();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || !showsText(w)) continue;
        ++m.fonts;
        const QFont f = w->font();
        const int shown = qRound(QFontInfo(f).pixelSize() * ratio);
        const int wanted = qRound(f.pointSizeF() * dpi / 72.0);
        if (qAbs(shown - wanted) > 1)
            m.wrongFonts << QStringLiteral("%1: %2 pt shown %3 px, not %4")
                                .arg(w->objectName(), QString::number(f.pointSizeF()))
                                .arg(shown)
                                .arg(wanted);
    }
    return m;
}

}  // namespace

class ScalingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void everyWindowFollowsTheScale_data();
    void everyWindowFollowsTheScale();
    void messageBoxesFollowTheScale();

  private:
    int dpi_ = 0;
    std::unique_ptr<SettingsDir> settings_;
};

void ScalingTest::initTestCase() {
    dpi_ = qEnvironmentVariableIntValue("ORVALT_TEST_DPI");
    QVERIFY2(dpi_ > 0, "ORVALT_TEST_DPI gives the dpi the X server was set to");
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The X server's Xft.dpi reached the program, whether Qt scales by a
    // device pixel ratio or hands the dpi on as the logical one.
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(qRound(screen->logicalDotsPerInchY() * screen->devicePixelRatio()), dpi_);
    settings_ = std::make_unique<SettingsDir>();
    settings_->write(signedSettingsContent("[Registration]\r\nVersion=1.0\r\n"));
}

void ScalingTest::everyWindowFollowsTheScale_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("twips");  // the size it is designed with
    QTest::addColumn<bool>("exact");   // or, when its text needs more, at least
    QTest::newRow("main") << "main" << QSize(9270, 6525) << true;
    QTest::newRow("intro") << "intro" << QSize(9216, 6912) << true;
    QTest::newRow("features") << "features" << QSize(9285, 6330) << false;
    QTest::newRow("demo") << "demo" << QSize(5265, 5370) << false;
    QTest::newRow("help") << "help" << QSize(9270, 6825) << false;
    // The about box takes the size of its text and icon.
    QTest::newRow("about") << "about" << QSize() << false;
}

void ScalingTest::everyWindowFollowsTheScale() {
    QFETCH(QString, window);
    QFETCH(QSize, twips);
    QFETCH(bool, exact);
    TestContext tc;
    std::unique_ptr<QWidget> w;
    QWidget *sized = nullptr;  // the part the design's size is of
    if (window == "main") {
        auto *main = new MainWindow(tc.ctx);
        w.reset(main);
        sized = main->centralWidget();
    } else if (window == "intro") {
        w = std::make_unique<IntroWindow>(tc.ctx);
    } else if (window == "features") {
        w = std::make_unique<FeaturesWindow>(tc.ctx);
    } else if (window == "demo") {
        w = std::make_unique<DemoWindow>(tc.ctx);
    } else if (window == "help") {
        auto help = std::make_unique<HelpWindow>(tc.ctx);
        help->setTopic(1);
        w = std::move(help);
    } else {
        w = std::make_unique<AboutWindow>(tc.ctx);
    }
    if (!sized) sized = w.get();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const Measured m = measure(w.get(), dpi_);
    QVERIFY2(m.wrongFonts.isEmpty(), qPrintable(m.wrongFonts.join("; ")));
    QVERIFY(m.fonts > 0);
    if (twips.isValid()) {
        const qreal ratio = w->devicePixelRatioF();
        const QSize got = (QSizeF(sized->size()) * ratio).toSize();
        const QSize designed(qRound(twips.width() * dpi_ / 1440.0),
                             qRound(twips.height() * dpi_ / 1440.0));
        const QString why = QStringLiteral("%1x%2 device pixels, designed %3x%4")
                                .arg(got.width())
                                .arg(got.height())
                                .arg(designed.width())
                                .arg(designed.height());
        // One device-independent pixel of rounding either way.
        const int slack = qCeil(ratio);
        if (exact)
            QVERIFY2(qAbs(got.width() - designed.width()) <= slack &&
                         qAbs(got.height() - designed.height()) <= slack,
                     qPrintable(why));
        else
            QVERIFY2(got.width() >= designed.width() - slack &&
                         got.height() >= designed.height() - slack,
                     qPrintable(why));
    }
    qInfo("%s: %dx%d device pixels, %d controls with text", qPrintable(window),
          m.devicePixels.width(), m.devicePixels.height(), m.fonts);
}

void ScalingTest::messageBoxesFollowTheScale() {
    // The real box, as the program shows it; looked at while it waits.
    std::optional<Measured> seen;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || seen) return;
        seen = measure(box, dpi_);
        box->done(QMessageBox::Ok);
    });
    poll.start(50);
    QtMessageBoxes boxes;
    boxes.show(nullptr, tooLongMessage(QStringLiteral("\r\n")), tooLongTitle(), Buttons::kOk,
               Icon::kExclamation);
    QVERIFY(seen);
    QVERIFY2(seen->wrongFonts.isEmpty(), qPrintable(seen->wrongFonts.join("; ")));
    QVERIFY(seen->fonts >= 2);  // the text and the button
}

QTEST_MAIN(ScalingTest)
#include "tst_scaling.moc"
