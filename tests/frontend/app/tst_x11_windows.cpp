// The window list on a real X server: windows of another process, found by
// their title, refuse a second copy. Runs under Xvfb (with_xvfb.sh).
#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "app/startup.h"
#include "fakes.h"
#include "shared/host_services.h"

using namespace orvalt::ui;
using test::ProgramEnded;

namespace {

// A titled top-level window of another process, open while this lives.
class ForeignWindow {
  public:
    // The helper prints "ready" only after a round trip to the X server, so once that line is read
    // the window exists. On a failed start, a timeout of ten seconds or other output ready_ stays
    // false; callers check ready() before they rely on the window.
    ForeignWindow(const QString &title, const QString &property) {
        process_.start(QStringLiteral(ORVALT_TESTWINDOW), {title, property});
        if (process_.waitForReadyRead(10000)) ready_ = process_.readLine().trimmed() == "ready";
    }
    ~ForeignWindow() {
        // End of input is the helper's signal to disconnect and exit. It is killed if it takes
        // longer than five seconds, and the last wait makes sure that the process is gone before
        // the next row counts windows.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }

  private:
    QProcess process_;
    bool ready_ = false;
};

}  // namespace

class TestX11Windows : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void otherProcessTitlesAreSeen_data();
    void otherProcessTitlesAreSeen();
    void secondCopyIsRefused_data();
    void secondCopyIsRefused();
    void ownWindowCountsOnce_data();
    void ownWindowCountsOnce();
};

void TestX11Windows::initTestCase() {
    // On another platform, such as offscreen, there would be no X windows to find. A failure here
    // makes Qt Test skip the other slots.
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
}

void TestX11Windows::otherProcessTitlesAreSeen_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("property");
    QTest::newRow("WM_NAME") << "16 BIT orvalt."
                             << "wm_name";
    QTest::newRow("_NET_WM_NAME") << "32 bit Orvalt."
                                  << "net_wm_name";
    // Omega has no Latin-1 code, so this title needs the UTF-8 property. The helper copies its
    // argument's bytes into the property unchanged.
    QTest::newRow("_NET_WM_NAME, not Latin-1")
        << QString::fromUtf8("Orvalt \u03a9 \u00fc") << "net_wm_name";
}

void TestX11Windows::otherProcessTitlesAreSeen() {
    QFETCH(QString, title);
    QFETCH(QString, property);
    ForeignWindow other(title, property);
    QVERIFY(other.ready());
    test::TestContext t;
    // The comparison is exact, letter case included: the list has to hand titles on unaltered, and
    // ignoring case is left to the code that counts them.
    QVERIFY2(windowList(t.ctx).topLevelTitles().contains(title),
             qPrintable(windowList(t.ctx).topLevelTitles().join(" | ")));
}

void TestX11Windows::secondCopyIsRefused_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("refused");
    // An empty title means that no helper process is started.
    QTest::newRow("alone") << QString() << QString() << false;
    QTest::newRow("copy, other letter case") << "16 BIT orvalt."
                                             << "wm_name" << true;
    QTest::newRow("copy, same title") << "16 bit Orvalt."
                                      << "net_wm_name" << true;
    QTest::newRow("32-bit edition") << "32 bit Orvalt."
                                    << "wm_name" << true;
    QTest::newRow("32-bit edition, upper case") << "32 BIT ORVALT."
                                                << "net_wm_name" << true;
    QTest::newRow("unrelated") << "16 bit Orvalt"
                               << "wm_name" << false;
}

void TestX11Windows::secondCopyIsRefused() {
    QFETCH(QString, title);
    QFETCH(QString, property);
    QFETCH(bool, refused);
    // Declared at this level so that the other window stays open until the end of the test, past
    // the call that counts it.
    std::unique_ptr<ForeignWindow> other;
    if (!title.isEmpty()) {
        other = std::make_unique<ForeignWindow>(title, property);
        QVERIFY(other->ready());
    }
    // This copy's main window: titled, hidden, without a native window yet.
    QWidget main;
    main.setWindowTitle("16 bit Orvalt.");
    // internalWinId() only reports a native window, while winId() would create one and spoil the
    // case being tested.
    QVERIFY(!main.internalWinId());
    test::TestContext t;
    bool ended = false;
    try {
        refuseSecondCopy(t.ctx);
    } catch (const ProgramEnded &) {
        ended = true;
    }
    QCOMPARE(ended, refused);
    // A refusal shows exactly one message; without one, nothing may be shown.
    QCOMPARE(t.messages.shown.size(), refused ? 1 : 0);
    if (refused) QCOMPARE(t.messages.shown[0].title, QString("orvalt is already running!"));
}

// The three states differ in what the X server knows of the program's own window: nothing, a
// window that is not mapped, or a mapped one.
void TestX11Windows::ownWindowCountsOnce_data() {
    QTest::addColumn<bool>("native");
    QTest::addColumn<bool>("shown");
    QTest::newRow("hidden, no native window") << false << false;
    QTest::newRow("hidden, native window") << true << false;
    QTest::newRow("shown") << true << true;
}

void TestX11Windows::ownWindowCountsOnce() {
    QFETCH(bool, native);
    QFETCH(bool, shown);
    QWidget main;
    main.setWindowTitle("16 bit Orvalt.");
    // Called for its side effect: it creates the native window without showing it.
    if (native) main.winId();
    if (shown) {
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
    }
    test::TestContext t;
    // The own window must count as one whether or not the X server lists it. Counted twice, once
    // from Qt and once from the server, it would look like a second copy and the program would
    // refuse to start alone.
    QCOMPARE(CountWindowsTitled(t.ctx, "16 BIT ORVALT."), 1);
}

QTEST_MAIN(TestX11Windows)
#include "tst_x11_windows.moc"
