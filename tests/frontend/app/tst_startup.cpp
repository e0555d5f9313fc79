// The load step of the main window, on the offscreen platform, with the
// other windows, the window list and the font lookup standing in.
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <cmath>

#include "app/first_settings.h"
#include "app/startup.h"
#include "fakes.h"
#include "settings_dir.h"
#include "shared/host_services.h"
#include "shared/profile_file.h"
#include "shared/settings.h"

using namespace orvalt::ui;
using test::ProgramEnded;

namespace {

// The first-file and repair tests compare the file on disk with the signed form of this text byte
// for byte, so the blank line between the sections matters. The default body of StartUp has no
// such blank line, which lets a test tell a copied default from the fixture's own file.
const QByteArray kSettings = "[Registration]\r\nVersion=1.0\r\n\r\n[Warning]\r\nDisplay=YES\r\n";

// Compared as a whole with the message shown, so the blanks before the line breaks count too.
const QString kRefusal =
    "orvalt is a single instance application. \r\n\r\nRunning several instances of orvalt "
    "simultaneously may damage the orvalt.ini file \r\n\r\nPlease, quit all instances of orvalt "
    "and try again later.";

// One log of what start-up did, in order, shared by the stand-ins below.
using Log = QStringList;

// The log gets one entry per window, in the order of the calls, which is how the tests check the
// sequence.
class LoggingWindows final : public SecondaryWindows {
  public:
    LoggingWindows(Log &log, QWidget &main) : log_(log), main_(main) {}
    // The title is logged as it stands at the moment of the call, so "intro 16 bit Orvalt." also
    // proves that the main window was titled before the intro came up. A wrong parent fails the
    // test and returns before anything is logged.
    void showIntro(QWidget *parent) override {
        QCOMPARE(parent, &main_);
        log_ << "intro " + main_.windowTitle();
        // The real intro reads the version, with the integrity check.
        if (readsVersion) ReadIni(*readsVersion, "Registration", "Version", "", kIniFileName, 1);
    }
    // Null unless a test sets it, and then the intro leaves the settings file alone. Tests about
    // the file being in place before the first read point it at their context.
    AppContext *readsVersion = nullptr;
    void showFeatures(QWidget *) override { log_ << "features"; }
    void showHelp(QWidget *, int) override { log_ << "help"; }
    void showDemo(QWidget *) override { log_ << "demo"; }
    void showAbout(QWidget *) override { log_ << "about"; }

  private:
    Log &log_;
    QWidget &main_;
};

// The program's own hidden main window plus the windows of other programs.
class LoggingWindowList final : public WindowList {
  public:
    LoggingWindowList(Log &log, QWidget &main) : log_(log), main_(main) {}
    // Each call leaves one "windows" entry, so the log shows how often the list was asked. The
    // main window's own title is always in the result, as on a real desktop, and start-up must not
    // take it for a second copy. The empty string is a window without a title.
    QStringList topLevelTitles() const override {
        log_ << "windows";
        return QStringList{main_.windowTitle(), QString()} + others;
    }
    QStringList others;

  private:
    Log &log_;
    QWidget &main_;
};

class LoggingFonts final : public FontLookup {
  public:
    explicit LoggingFonts(Log &log) : log_(log) {}
    // Repeated lookups in a row make a single entry, so the tests don't depend on how many
    // families are tried. Only "Arial" resolves to itself; any other family comes back under a
    // different name, as when it is not installed.
    QString resolvedFamily(const QString &family) const override {
        if (log_.isEmpty() || log_.back() != "fonts") log_ << "fonts";
        return family == "Arial" ? family : QStringLiteral("Substitute Sans");
    }

  private:
    Log &log_;
};

// Logs section and key, then passes the call on to a real file store, so values still come from
// the settings file in the test's directory.
class LoggingProfiles final : public ProfileStore {
  public:
    explicit LoggingProfiles(Log &log) : log_(log) {}
    int getString(const QString &s, const QString &k, const QString &d, QString &out, int size,
                  const QString &path) override {
        log_ << "read " + s + "/" + k;
        return real_.getString(s, k, d, out, size, path);
    }
    bool writeString(const QString &s, const QString &k, const QString &v, const QString &path,
                     Finish finish) override {
        log_ << "write " + s + "/" + k;
        return real_.writeString(s, k, v, path, finish);
    }

  private:
    Log &log_;
    FileProfileStore real_;
};

// A stand-in main window with the two controls start-up touches.
struct MainStandIn : QWidget {
    // The fixed size gives the centring check known numbers. Courier New at 9.75 points is the
    // state before start-up, so a test can tell a changed font from an untouched one. Both
    // controls belong to this widget and go with it.
    MainStandIn() {
        setFixedSize(618, 435);
        format = new QPushButton("&Format", this);
        format->setObjectName("cmdFormat");
        out = new QPlainTextEdit(this);
        out->setObjectName("txtOut");
        QFont f("Courier New");
        f.setPointSizeF(9.75);
        out->setFont(f);
    }
    QPushButton *format;
    QPlainTextEdit *out;
};

// One complete start-up environment per test. The constructor writes the settings file and then
// hooks the logging services into the context. With sign false the body is written as given,
// without an integrity line added.
struct StartUp {
    explicit StartUp(const QByteArray &settingsBody =
                         "[Registration]\r\nVersion=1.0\r\n"
                         "[Warning]\r\nDisplay=YES\r\n",
                     bool sign = true)
        : windows(log, main), list(log, main), fonts(log), profiles(log) {
        dir.write(sign ? signedSettingsContent(settingsBody) : settingsBody);
        platform.windows = &list;
        platform.fonts = &fonts;
        platform.profiles = &profiles;
        t.ctx.platform = &platform;
        t.ctx.windows = &windows;
    }
    // Runs the load step; true when it ended the program.
    bool run(const QString &commandLine, const QString &defaultSettings = QString()) {
        // The load step ends the program by an exception here, so the test process survives and
        // can look at the log, the messages and the exit status afterwards.
        try {
            runLoadStep(t.ctx, main, commandLine, defaultSettings);
        } catch (const ProgramEnded &) {
            return true;
        }
        return false;
    }
    // Members are built in this order and destroyed in reverse: log and main must stay above the
    // services that hold references to them. The platform and the context keep pointers to other
    // members, so a StartUp must not be copied or moved.
    test::SettingsDir dir;
    Log log;
    MainStandIn main;
    test::TestContext t;
    LoggingWindows windows;
    LoggingWindowList list;
    LoggingFonts fonts;
    LoggingProfiles profiles;
    PlatformServices platform;
};

}  // namespace

// Qt Test runs the private slots in the order declared and calls a slot once for each row of its
// _data partner. Each test builds its own fixture, so no log or file carries over.
class TestStartUp : public QObject {
    Q_OBJECT
  private slots:
    void interactiveOrder();
    void commandLineSkipsTheInteractiveSteps();
    void damagedSettingsEndOnEveryPath_data();
    void damagedSettingsEndOnEveryPath();
    void secondCopyIsRefused_data();
    void secondCopyIsRefused();
    void featuresWindowOnlyForYes_data();
    void featuresWindowOnlyForYes();
    void fontIsChosenAfreshEveryRun();
    void mainWindowShownWithFocusOnFormat();
    void commandLineText_data();
    void commandLineText();
    void firstSettingsFile();
    void firstSettingsFileKeepsAnExistingOne_data();
    void firstSettingsFileKeepsAnExistingOne();
    void damagedSettingsFileIsRepairedOnlyWhenAsked_data();
    void damagedSettingsFileIsRepairedOnlyWhenAsked();
    void missingSettingsFileComesFromTheDefault_data();
    void missingSettingsFileComesFromTheDefault();
    void interruptedSaveIsPutInPlaceAtStart();
};

void TestStartUp::interactiveOrder() {
    StartUp s;
    QVERIFY(!s.run(""));
    // Two "windows" entries because the list is asked once for each edition's title. The font
    // lookup comes before Warning/Display is read, and the YES found there opens the features
    // window last.
    QCOMPARE(s.log, (Log{"intro 16 bit Orvalt.", "windows", "windows", "fonts",
                         "read Warning/Display", "features"}));
    QCOMPARE(s.main.windowTitle(), QString("16 bit Orvalt."));
    QCOMPARE(s.t.ctx.values.IniFileName, QString("orvalt16.ini"));
    QCOMPARE(s.t.ctx.values.CrLf, QString("\r\n"));
    // Only Arial is there: the fallback message, once.
    QCOMPARE(s.t.messages.shown.size(), 1);
    QCOMPARE(s.t.messages.shown[0].title, QString("Can't find the proper font."));
    QCOMPARE(s.main.format->font().family(), QString("Arial"));
    // Courier New is not among the resolvable families, so the output box leaves its 9.75 points
    // for Courier at 8.25.
    QCOMPARE(s.main.out->font().family(), QString("Courier"));
    QCOMPARE(s.main.out->font().pointSizeF(), 8.25);
    // The load step only prepares the window; showMainWindow makes it visible later.
    QVERIFY(!s.main.isVisible());
    const QRect screen = s.main.screen()->geometry();
    // Centred with whole-number division: on an 800 by 800 screen the position would be (91, 182),
    // from 182 / 2 and 365 / 2.
    QCOMPARE(s.main.pos(), QPoint((screen.width() - 618) / 2, (screen.height() - 435) / 2));
}

void TestStartUp::commandLineSkipsTheInteractiveSteps() {
    StartUp s;
    s.list.others = {"16 bit Orvalt.", "32 bit Orvalt."};  // another copy runs
    QVERIFY(!s.run("anything"));
    // An empty log means that the window list was not even asked, so the other copies above can't
    // cause a refusal. Fonts, intro and features are skipped as well.
    QVERIFY2(s.log.isEmpty(), qPrintable(s.log.join(", ")));
    QVERIFY(s.t.messages.shown.isEmpty());
    QCOMPARE(s.main.windowTitle(), QString("16 bit Orvalt."));
    QCOMPARE(s.main.out->font().family(), QString("Courier New"));
    QCOMPARE(s.main.out->font().pointSizeF(), 9.75);
    // Qt sets this attribute when a widget is given a font of its own, so its absence shows that
    // the button's font was never assigned.
    QVERIFY(!s.main.format->testAttribute(Qt::WA_SetFont));
}

// The second column is what the log may hold when the program ends: the interactive path gets
// through the intro and both window searches, the command line path through nothing that is
// logged.
void TestStartUp::damagedSettingsEndOnEveryPath_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<Log>("before");
    QTest::newRow("interactive") << "" << Log{"intro 16 bit Orvalt.", "windows", "windows"};
    QTest::newRow("command line") << "/x" << Log{};
}

void TestStartUp::damagedSettingsEndOnEveryPath() {
    QFETCH(QString, commandLine);
    QFETCH(Log, before);
    // Written unsigned, with a last line that does not fit the content.
    StartUp s("[Warning]\r\nDisplay=YES\r\n*1\r\n", false);
    QVERIFY(s.run(commandLine));
    // No "fonts" and no "read" entry: the damage is found before a font is looked up or a value is
    // taken from the profile store.
    QCOMPARE(s.log, before);
    QCOMPARE(s.t.messages.shown.size(), 1);
    QCOMPARE(s.t.messages.shown[0].title, QString("Ini file is corrupted!"));
    QCOMPARE(s.t.end.lastStatus, ExitStatus::kFailure);
}

// The rows pin the match down to the whole title, ignoring letter case, for either edition. A
// missing dot, a trailing blank or more text after the title makes it another program's window.
void TestStartUp::secondCopyIsRefused_data() {
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<bool>("refused");
    QTest::newRow("alone") << QStringList{} << false;
    QTest::newRow("unrelated windows") << QStringList{"xterm", "Orvalt"} << false;
    QTest::newRow("another copy") << QStringList{"16 bit Orvalt."} << true;
    QTest::newRow("title in other letter case") << QStringList{"16 BIT orvalt."} << true;
    QTest::newRow("32-bit edition") << QStringList{"32 bit Orvalt."} << true;
    QTest::newRow("32-bit edition, upper case") << QStringList{"32 BIT ORVALT."} << true;
    QTest::newRow("title without the dot") << QStringList{"16 bit Orvalt"} << false;
    QTest::newRow("title with a blank") << QStringList{"16 bit Orvalt. "} << false;
    QTest::newRow("longer title") << QStringList{"16 bit Orvalt. - help"} << false;
}

void TestStartUp::secondCopyIsRefused() {
    QFETCH(QStringList, others);
    QFETCH(bool, refused);
    StartUp s;
    s.list.others = others;
    QCOMPARE(s.run(""), refused);
    if (!refused) return;
    // Nothing of the settings is touched before the refusal.
    QCOMPARE(s.log, (Log{"intro 16 bit Orvalt.", "windows", "windows"}));
    QCOMPARE(s.t.messages.shown.size(), 1);
    const auto &m = s.t.messages.shown[0];
    QCOMPARE(m.text, kRefusal);
    QCOMPARE(m.title, QString("orvalt is already running!"));
    QCOMPARE(m.buttons, Buttons::kOk);
    QCOMPARE(m.icon, Icon::kStop);
    QCOMPARE(s.t.end.ends, 1);
    QCOMPARE(s.t.end.lastStatus, ExitStatus::kFailure);
}

// Only the whole word YES counts, in any letter case. The row "YESS" would catch a comparison of
// just the first three letters, and "Y" one that accepts an abbreviation.
void TestStartUp::featuresWindowOnlyForYes_data() {
    QTest::addColumn<QByteArray>("warning");
    QTest::addColumn<bool>("shown");
    QTest::newRow("YES") << QByteArray("Display=YES\r\n") << true;
    QTest::newRow("yes") << QByteArray("Display=yes\r\n") << true;
    QTest::newRow("yEs, key in other case") << QByteArray("DISPLAY=yEs\r\n") << true;
    QTest::newRow("NO") << QByteArray("Display=NO\r\n") << false;
    QTest::newRow("empty") << QByteArray("Display=\r\n") << false;
    QTest::newRow("missing key") << QByteArray("Other=YES\r\n") << false;
    QTest::newRow("YESS") << QByteArray("Display=YESS\r\n") << false;
    QTest::newRow("Y") << QByteArray("Display=Y\r\n") << false;
}

void TestStartUp::featuresWindowOnlyForYes() {
    QFETCH(QByteArray, warning);
    QFETCH(bool, shown);
    StartUp s("[Registration]\r\nVersion=1.0\r\n[Warning]\r\n" + warning);
    QVERIFY(!s.run(""));
    QCOMPARE(s.log.contains("features"), shown);
}

void TestStartUp::fontIsChosenAfreshEveryRun() {
    StartUp s;
    // Values as an earlier run might have left them. Start-up must look the fonts up again and not
    // trust the "Yes".
    s.t.ctx.values.FontChecked = "Yes";
    s.t.ctx.values.ChosenFontName = "Left Over";
    s.t.ctx.values.ChosenFontSize = "12";
    QVERIFY(!s.run(""));
    QVERIFY(s.log.contains("fonts"));
    QCOMPARE(s.t.ctx.values.ChosenFontName, QString("Arial"));
    // The size is kept as text; rounding accepts 8 as well as 8.25 but not the 12 set above.
    QCOMPARE(std::lround(s.t.ctx.values.ChosenFontSize.toDouble()), 8L);
}

void TestStartUp::mainWindowShownWithFocusOnFormat() {
    MainStandIn main;
    auto *other = new QPushButton("other", &main);
    // Another button takes the focus first, so the check below can't pass merely because the
    // format button was the default choice.
    other->setFocus();
    showMainWindow(main);
    QVERIFY(main.isVisible());
    QCOMPARE(main.focusWidget(), main.format);
}

// The program's name is dropped and the rest joined by single blanks, so two empty arguments give
// one blank and not an empty text.
void TestStartUp::commandLineText_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QStringList{"ORVALT16"} << "";
    QTest::newRow("one") << QStringList{"ORVALT16", "/q"} << "/q";
    QTest::newRow("several") << QStringList{"ORVALT16", "a", "b"} << "a b";
    QTest::newRow("an empty argument is still one") << QStringList{"ORVALT16", "", ""} << " ";
}

void TestStartUp::commandLineText() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);
    // Qualified because the test slot of the same name hides the free function.
    QCOMPARE(orvalt::ui::commandLineText(arguments), text);
}

void TestStartUp::firstSettingsFile() {
    test::SettingsDir dir;
    // Neither directory exists yet, so writing the first settings has to create the whole path.
    const QString nested = dir.path() + "not/yet/";
    QCOMPARE(writeFirstSettings(nested), FirstSettings::kWritten);
    qputenv("ORVALT_SETTINGS_DIR", nested.toLocal8Bit());
    test::TestContext t;
    // The new file must pass the program's own integrity check, otherwise the first start would
    // report it as corrupted.
    QVERIFY(!SettingsFileChanged(t.ctx, nested + "orvalt16.ini"));
    QCOMPARE(ReadIni(t.ctx, "Registration", "Version", "", "orvalt16.ini", 1), QString("1.0"));
    QCOMPARE(ReadIni(t.ctx, "Warning", "Display", "", "orvalt16.ini", 1), QString("YES"));
    QVERIFY(t.messages.shown.isEmpty());
    // Nothing but the settings file may remain, so a leftover temporary file fails here.
    QCOMPARE(QDir(nested).entryList(QDir::Files), QStringList{"orvalt16.ini"});
}

void TestStartUp::firstSettingsFileKeepsAnExistingOne_data() {
    QTest::addColumn<QByteArray>("existing");
    QTest::newRow("signed by the user's runs")
        << signedSettingsContent("[Warning]\r\nDisplay=NO\r\n");
    // An empty file counts as existing and not as damaged, so even a requested repair leaves it
    // empty.
    QTest::newRow("empty") << QByteArray();
}

void TestStartUp::firstSettingsFileKeepsAnExistingOne() {
    QFETCH(QByteArray, existing);
    // A new directory for each value, so the run with repair doesn't see what the run without it
    // did.
    for (bool repair : {false, true}) {
        test::SettingsDir dir;
        dir.write(existing);
        QCOMPARE(writeFirstSettings(dir.path(), repair), FirstSettings::kAlreadyThere);
        QCOMPARE(dir.read(), existing);
        QVERIFY(!QFile::exists(dir.ini() + ".bad"));
    }
}

void TestStartUp::damagedSettingsFileIsRepairedOnlyWhenAsked_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("stale integrity line") << "stale";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a signed file") << "link";
}

void TestStartUp::damagedSettingsFileIsRepairedOnlyWhenAsked() {
    QFETCH(QString, kind);
    test::SettingsDir dir;
    // The value is changed after signing, so the integrity line still belongs to the text with
    // YES.
    const QByteArray stale = signedSettingsContent(kSettings).replace("YES", "NO");
    dir.write(signedSettingsContent(kSettings), "elsewhere.ini");
    if (kind == "stale")
        dir.write(stale);
    else
        dir.putNotRegular(kind, "elsewhere.ini");
    // Without the repair flag the damage is only reported: the link stays a link and the stale
    // file keeps its bytes.
    QCOMPARE(writeFirstSettings(dir.path()), FirstSettings::kCorrupted);
    QCOMPARE(QFileInfo(dir.ini()).isSymLink(), kind == "link");
    if (kind == "stale") QCOMPARE(dir.read(), stale);

    // A repair moves the damaged entry to "orvalt16.ini.bad" and writes a regular, signed file in
    // its place.
    QCOMPARE(writeFirstSettings(dir.path(), true), FirstSettings::kRepaired);
    const QFileInfo fresh(dir.ini());
    QVERIFY(fresh.isFile() && !fresh.isSymLink());
    QCOMPARE(dir.read(), signedSettingsContent(kSettings));
    const QFileInfo bad(dir.ini() + ".bad");
    // exists() follows a link and is false when the target is gone, so the link itself is accepted
    // too.
    QVERIFY(bad.exists() || bad.isSymLink());
    if (kind == "stale") QCOMPARE(dir.read("orvalt16.ini.bad"), stale);
    if (kind == "link") QVERIFY(bad.isSymLink());
    // The repaired file is now taken as a good one, so a further run changes nothing.
    QCOMPARE(writeFirstSettings(dir.path()), FirstSettings::kAlreadyThere);
}

void TestStartUp::missingSettingsFileComesFromTheDefault_data() {
    QTest::addColumn<QString>("commandLine");
    QTest::newRow("interactive") << "";
    QTest::newRow("command line") << "/x";
}

void TestStartUp::missingSettingsFileComesFromTheDefault() {
    // A user without a settings file starts with the installed default,
    // copied before the intro window first reads the file.
    QFETCH(QString, commandLine);
    StartUp s;
    // The fixture has already written a settings file; it must go for the default to be used.
    QVERIFY(QFile::remove(s.dir.ini()));
    s.dir.write(signedSettingsContent(kSettings), "shipped.ini");
    s.windows.readsVersion = &s.t.ctx;
    QVERIFY(!s.run(commandLine, s.dir.path() + "shipped.ini"));
    // The font message is the only one allowed, so a complaint about the settings file fails the
    // test. On the command line path the list may be empty.
    for (const auto &m : s.t.messages.shown)
        QCOMPARE(m.title, QString("Can't find the proper font."));
    QCOMPARE(s.dir.read(), signedSettingsContent(kSettings));
}

void TestStartUp::interruptedSaveIsPutInPlaceAtStart() {
    // Killed after "ini.tmp" was complete but before it was renamed: the
    // next start takes the saved value.
    StartUp s;
    // Works on a copy, since replace() changes the array in place. The value is replaced before
    // signing, so unlike a stale file this one has a fitting integrity line.
    const QByteArray saved = signedSettingsContent(QByteArray(kSettings).replace("YES", "NO"));
    s.dir.write(saved, "ini.tmp");
    s.windows.readsVersion = &s.t.ctx;
    QVERIFY(!s.run(""));
    for (const auto &m : s.t.messages.shown)
        QCOMPARE(m.title, QString("Can't find the proper font."));
    // The saved text says NO where the fixture's file said YES, so the features window staying
    // away below shows that start-up also used the new value.
    QCOMPARE(s.dir.read(), saved);
    QVERIFY(!QFile::exists(s.dir.path() + "ini.tmp"));
    QVERIFY(!s.log.contains("features"));
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
