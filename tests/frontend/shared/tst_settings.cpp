/*
 * Tests the settings file from end to end: where it lies, how its closing integrity line is
 * computed and checked, and how values are read and saved. Most tests build a fresh SettingsDir,
 * put raw bytes in it, call the code with a TestContext, and then look at the returned value, the
 * recorded messages, the count of program ends and the bytes left on disk. ProgramEnded stands for
 * the end of the program, so a fatal path can be caught as an exception. Failures during a save
 * are brought about by swapping the profile store behind the context's platform before WriteIni is
 * called.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QProcess>
#include <QtTest>

#include "fakes.h"
#include "settings_dir.h"
#include "shared/errors.h"
#include "shared/file_io.h"
#include "shared/host_services.h"
#include "shared/profile_file.h"
#include "shared/settings.h"

using namespace orvalt::ui;
using test::ProgramEnded;

namespace {

// A correctly laid out body without its integrity line. The blank line in the middle matters: the
// corruption rows remove it to show that even an empty line counts towards the checksum.
const QByteArray kPlain = "[Registration]\r\nVersion=1.0\r\n\r\n[Warning]\r\nDisplay=YES\r\n";
// Builds the full text of the corruption message for a given path. It is compared exactly, so a
// change of wording or line breaks in the program has to be made here too.
QString corrupted(const QString &path) {
    return "File orvalt16.ini is corrupted (this may happen as a result of manual editing). "
           "Please reinstall your application.\r\n\r\nThe file is " +
           path + "; to repair it, run: orvalt16-setup --repair";
}

// The real store on files, with `hook` at every step of each replacement.
struct HookedStore {
    // The context keeps bare pointers into this object, so it has to stay in scope, and must not
    // be copied or moved, for as long as the context is used. The whole platform is replaced, not
    // only its profile store.
    explicit HookedStore(test::TestContext &t, StepHook hook) : store(std::move(hook)) {
        platform.profiles = &store;
        t.ctx.platform = &platform;
    }
    FileProfileStore store;
    PlatformServices platform;
};

// Reads go to the real file; every write fails, as on a disk that refuses.
class RefusingStore final : public ProfileStore {
  public:
    int getString(const QString &s, const QString &k, const QString &d, QString &out, int size,
                  const QString &path) override {
        return real.getString(s, k, d, out, size, path);
    }
    // Returns failure without touching the disk, so whatever a test finds in the file afterwards
    // was left there by the caller.
    bool writeString(const QString &, const QString &, const QString &, const QString &,
                     Finish) override {
        return false;
    }
    FileProfileStore real;
};

// Counts the lines that begin with a star. Splitting at the line feed leaves the carriage return
// at the end of each piece, where it cannot disturb the test of the first character.
int integrityLines(const QByteArray &b) {
    int n = 0;
    for (const QByteArray &l : b.split('\n'))
        if (l.startsWith('*')) ++n;
    return n;
}

}  // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data is no test of its own:
// it fills the table for the slot it is named after, which then runs once for each row and picks
// up the columns by name with QFETCH.
class TestSettings : public QObject {
    Q_OBJECT
  private slots:
    void windowsDir_data();
    void windowsDir();
    void checksumNeverChanges();
    void intactFilesPass_data();
    void intactFilesPass();
    void corruptedFilesEndTheProgram_data();
    void corruptedFilesEndTheProgram();
    void missingFileEndsWithFullPath_data();
    void missingFileEndsWithFullPath();
    void readIni_data();
    void readIni();
    void readIniChecksOnlyWhenAsked();
    void writeIniResigns_data();
    void writeIniResigns();
    void writeIniSignsOnlyItsOwnFileWhenAsked();
    void failedWriteIsReportedAndFileStays();
    void failedSaveLeavesTheFileAsItWas_data();
    void failedSaveLeavesTheFileAsItWas();
    void everyMomentOfASaveLeavesASignedFile();
    void interruptedSaveIsFinishedOrDropped_data();
    void interruptedSaveIsFinishedOrDropped();
    void onlyRegularFilesAreReadOrWritten_data();
    void onlyRegularFilesAreReadOrWritten();
    void defaultFileIsCopiedWhenTheUsersIsMissing();
    void stripThenAppendSigns();
    void fileErrorsArePrompted();
    void fileErrorsOutsideTheTablePassOn();
    void saveByRootKeepsTheUsersOwnerAndMode();
};

// The rows fix the order of choice: the program's own variable wins even when XDG_CONFIG_HOME is
// set, then an absolute XDG_CONFIG_HOME, then .config under HOME. The subfolder orvalt is added in
// the last two cases only, and the result ends in exactly one slash whether or not the variable
// had one.
void TestSettings::windowsDir_data() {
    QTest::addColumn<QByteArray>("own");
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QString>("expected");
    QTest::newRow("own dir") << QByteArray("/srv/o") << QByteArray("/x") << "/srv/o/";
    QTest::newRow("own dir with slash") << QByteArray("/srv/o/") << QByteArray() << "/srv/o/";
    QTest::newRow("xdg") << QByteArray() << QByteArray("/cfg") << "/cfg/orvalt/";
    QTest::newRow("xdg with slash") << QByteArray() << QByteArray("/cfg/") << "/cfg/orvalt/";
    // The XDG base directory rules accept absolute paths only, so "cfg" counts as not set and the
    // choice falls through to HOME.
    QTest::newRow("relative xdg ignored")
        << QByteArray() << QByteArray("cfg") << "/home/u/.config/orvalt/";
    QTest::newRow("home") << QByteArray() << QByteArray() << "/home/u/.config/orvalt/";
}

void TestSettings::windowsDir() {
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, xdg);
    QFETCH(QString, expected);
    const QByteArray oldOwn = qgetenv("ORVALT_SETTINGS_DIR"), oldXdg = qgetenv("XDG_CONFIG_HOME"),
                     oldHome = qgetenv("HOME");
    qputenv("ORVALT_SETTINGS_DIR", own);
    qputenv("XDG_CONFIG_HOME", xdg);
    qputenv("HOME", "/home/u");
    // The result is kept and compared only after the variables are put back. A failing QCOMPARE
    // returns from the function at once, and would otherwise leave the changed environment to the
    // tests that follow.
    const QString got = WindowsDir();
    qputenv("ORVALT_SETTINGS_DIR", oldOwn);
    qputenv("XDG_CONFIG_HOME", oldXdg);
    qputenv("HOME", oldHome);
    QCOMPARE(got, expected);
}

void TestSettings::checksumNeverChanges() {
    // Files signed by earlier builds must keep verifying: this pins the two
    // addends of the line value.
    QCOMPARE(settingsChecksum(kPlain), 4733);
    QCOMPARE(signedSettingsContent(kPlain), kPlain + "*4733\r\n");
    // Bare line feeds give the same 4733 as CR LF, so the bytes of the line end themselves do not
    // enter the sum.
    QCOMPARE(settingsChecksum(QByteArray(kPlain).replace("\r\n", "\n")), 4733);
}

// Files that must pass although some were not written exactly as the program writes them. The
// check works on lines and on the number's value, so LF ends, a missing last line end and blanks
// around the number are all accepted.
void TestSettings::intactFilesPass_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("signed") << signedSettingsContent(kPlain);
    // No lines at all means nothing to verify, so an empty file passes without an integrity line.
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("LF line ends") << signedSettingsContent(kPlain).replace("\r\n", "\n");
    QTest::newRow("no final line end") << signedSettingsContent(kPlain).chopped(2);
    QTest::newRow("blanks around the number") << kPlain + "* 4733 \r\n";
    // Only the last line is taken as the integrity line. The star line at the top is left out of
    // the sum as well, since the number signed for kPlain alone still fits.
    QTest::newRow("earlier star line not counted") << "*1\r\n" + signedSettingsContent(kPlain);
    QTest::newRow("only a line end") << signedSettingsContent("\r\n");
    QTest::newRow("only an integrity line, of nothing") << QByteArray("*0\r\n");
    // Bytes above 127 must be summed the same way when signing and when checking.
    QTest::newRow("high characters") << signedSettingsContent("[S]\r\nk=\xe9\x92\xff\r\n");
}

void TestSettings::intactFilesPass() {
    QFETCH(QByteArray, file);
    test::SettingsDir dir;
    dir.write(file);
    test::TestContext t;
    // The same file goes through both entries: the one that only answers, and the one that would
    // show a message and end the program.
    QVERIFY(!SettingsFileChanged(t.ctx, dir.ini()));
    CheckSettingsFile(t.ctx);
    QVERIFY(t.messages.shown.isEmpty());
    QCOMPARE(t.end.ends, 0);
}

// Each row is one small departure from a valid file. The copies made with QByteArray(good) are
// needed because replace works in place and good is shared by the rows.
void TestSettings::corruptedFilesEndTheProgram_data() {
    QTest::addColumn<QByteArray>("file");
    const QByteArray good = signedSettingsContent(kPlain);
    QTest::newRow("character changed") << QByteArray(good).replace("YES", "YEs");
    QTest::newRow("line added") << QByteArray(good).replace("[Warning]", "[Warning]\r\nx=1");
    // Removing the empty line takes away no visible character, yet must be noticed: a line adds to
    // the checksum by being there.
    QTest::newRow("blank line removed") << QByteArray(good).replace("\r\n\r\n", "\r\n");
    QTest::newRow("integrity line deleted") << kPlain;
    // The integrity line has to be the last one. Here the number still fits the lines above it,
    // but the last line no longer starts with a star.
    QTest::newRow("line after integrity line") << good + "Extra=1\r\n";
    QTest::newRow("blank line after integrity line") << good + "\r\n";
    QTest::newRow("star alone") << kPlain + "*\r\n";
    QTest::newRow("not a number") << kPlain + "*47x3\r\n";
    QTest::newRow("number off by one") << kPlain + "*4734\r\n";
    // The number must match as a whole; 4733.5 may not be rounded or cut to the right value 4733.
    QTest::newRow("fraction") << kPlain + "*4733.5\r\n";
    QTest::newRow("one character") << QByteArray("x");
}

void TestSettings::corruptedFilesEndTheProgram() {
    QFETCH(QByteArray, file);
    test::SettingsDir dir;
    dir.write(file);
    test::TestContext t;
    QVERIFY(SettingsFileChanged(t.ctx, dir.ini()));
    // Ending the program shows up as an exception, so the statements below still run and can look
    // at what was shown before the end.
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, CheckSettingsFile(t.ctx));
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, corrupted(dir.ini()));
    QCOMPARE(t.end.lastStatus, ExitStatus::kFailure);
    QCOMPARE(t.messages.shown[0].title, QString("Ini file is corrupted!"));
    QCOMPARE(t.messages.shown[0].buttons, Buttons::kOk);
    QCOMPARE(t.messages.shown[0].icon, Icon::kStop);
    // The check only reports. It must not repair or sign the damaged file, or the damage would
    // pass at the next start.
    QCOMPARE(dir.read(), file);
}

// Both ways into the check must give the same message: the direct call, and ReadIni with its last
// argument 1.
void TestSettings::missingFileEndsWithFullPath_data() {
    QTest::addColumn<bool>("throughReadIni");
    QTest::newRow("CheckSettingsFile") << false;
    QTest::newRow("ReadIni with verify") << true;
}

void TestSettings::missingFileEndsWithFullPath() {
    QFETCH(bool, throughReadIni);
    // Nothing is written into the folder, so the settings file is missing while the folder itself
    // exists.
    test::SettingsDir dir;
    test::TestContext t;
    if (throughReadIni)
        QVERIFY_THROWS_EXCEPTION(ProgramEnded,
                                 ReadIni(t.ctx, "Warning", "Display", "", "orvalt16.ini", 1));
    else
        QVERIFY_THROWS_EXCEPTION(ProgramEnded, CheckSettingsFile(t.ctx));
    QCOMPARE(t.messages.shown.size(), 1);
    const auto &m = t.messages.shown[0];
    // ReadIni was given the bare name orvalt16.ini, yet the message has to carry the full path, so
    // the name is resolved before the check reports.
    QCOMPARE(m.text,
             "File " + dir.ini() +
                 " not found.\r\n\r\nOrvalt relies extensively on the ini file. It maintaines it "
                 "automaticaly and can't work without it or if it is corrupted. Program does not "
                 "allow manual editing of ini file.\r\n\r\nPlease reinstall the program and do "
                 "not edit ini file in the future.\r\n\r\nExiting Now...");
    QCOMPARE(m.title, QString("Disk Error"));
    QCOMPARE(m.buttons, Buttons::kOk);
    QCOMPARE(m.icon, Icon::kStop);
    QCOMPARE(t.end.lastStatus, ExitStatus::kFailure);
    // Looking for the file must not create it; an empty one would pass the check next time.
    QVERIFY(!QFile::exists(dir.ini()));
}

// Rows for the lookup rules: section and key match in any case, and the default is returned for a
// missing section, a missing key and also for a key that is there with an empty value.
void TestSettings::readIni_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("def");
    QTest::addColumn<QString>("expected");
    const QByteArray body =
        "[Registration]\r\nVersion=2.5\r\nEmpty=\r\n[Warning]\r\nDisplay=yes\r\n"
        "Long=" +
        QByteArray(300, 'L') + "\r\n";
    QTest::newRow("value") << body << "Registration"
                           << "Version"
                           << ""
                           << "2.5";
    QTest::newRow("any case") << body << "WARNING"
                              << "display"
                              << ""
                              << "yes";
    QTest::newRow("missing key, empty default") << body << "Warning"
                                                << "None"
                                                << ""
                                                << "";
    QTest::newRow("missing key, default") << body << "Warning"
                                          << "None"
                                          << "1.0"
                                          << "1.0";
    QTest::newRow("missing section") << body << "Nowhere"
                                     << "Version"
                                     << "d"
                                     << "d";
    QTest::newRow("empty value gives default") << body << "Registration"
                                               << "Empty"
                                               << "1.0"
                                               << "1.0";
    // A value is cut, not refused, when it is too long: of the 300 characters the first 254 come
    // back.
    QTest::newRow("300 characters cut to 254") << body << "Warning"
                                               << "Long"
                                               << "" << QString(254, 'L');
}

void TestSettings::readIni() {
    QFETCH(QByteArray, body);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, def);
    QFETCH(QString, expected);
    test::SettingsDir dir;
    // The body is signed first because the call below verifies the file, and an unsigned one would
    // end the program before any value is read.
    dir.write(signedSettingsContent(body));
    test::TestContext t;
    QCOMPARE(ReadIni(t.ctx, section, key, def, "orvalt16.ini", 1), expected);
    QVERIFY(t.messages.shown.isEmpty());
}

// The last argument of ReadIni decides whether the file is verified. The same unsigned file yields
// its value with 0 and ends the program with 1.
void TestSettings::readIniChecksOnlyWhenAsked() {
    test::SettingsDir dir;
    dir.write(kPlain);  // unsigned
    test::TestContext t;
    QCOMPARE(ReadIni(t.ctx, "Warning", "Display", "", "orvalt16.ini", 0), QString("YES"));
    QVERIFY(t.messages.shown.isEmpty());
    QVERIFY_THROWS_EXCEPTION(ProgramEnded,
                             ReadIni(t.ctx, "Warning", "Display", "", "orvalt16.ini", 1));
    QCOMPARE(t.messages.shown.at(0).title, QString("Ini file is corrupted!"));
}

// The rows fix where a value lands: an existing key is replaced in its place, a new key follows
// the last key of its section and comes before the blank line, and a new section goes to the end
// of the file.
void TestSettings::writeIniResigns_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::newRow("replace") << "Warning"
                             << "Display"
                             << QByteArray(kPlain).replace("Display=YES", "Display=NO");
    QTest::newRow("new key") << "Registration"
                             << "Owner"
                             << QByteArray(kPlain).replace("1.0\r\n", "1.0\r\nOwner=NO\r\n");
    QTest::newRow("new section") << "Other"
                                 << "K" << kPlain + "[Other]\r\nK=NO\r\n";
}

void TestSettings::writeIniResigns() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, expectedBody);
    test::SettingsDir dir;
    dir.write(signedSettingsContent(kPlain));
    // A temporary file from an earlier save is already there. The new save must neither fail on it
    // nor mix its bytes into the result, and must leave none behind.
    dir.write("left over from a crash", "ini.tmp");
    test::TestContext t;
    QVERIFY(WriteIni(t.ctx, section, key, "NO", "orvalt16.ini", 1));
    const QByteArray after = dir.read();
    QCOMPARE(after, signedSettingsContent(expectedBody));
    QVERIFY(after.endsWith("\r\n"));
    // The old integrity line has to be replaced. A second one would go unnoticed by the check,
    // which takes the last line and skips earlier star lines.
    QCOMPARE(integrityLines(after), 1);
    QVERIFY(!SettingsFileChanged(t.ctx, dir.ini()));
    QVERIFY(!QFile::exists(dir.path() + "ini.tmp"));
    QVERIFY(t.messages.shown.isEmpty());
}

// Signing needs both the last argument 1 and the program's own file name. In the other cases the
// value is written, but the integrity line no longer fits, which SettingsFileChanged then reports.
void TestSettings::writeIniSignsOnlyItsOwnFileWhenAsked() {
    test::SettingsDir dir;
    dir.write(signedSettingsContent(kPlain));
    test::TestContext t;
    QVERIFY(WriteIni(t.ctx, "Warning", "Display", "NO", "orvalt16.ini", 0));
    QVERIFY(SettingsFileChanged(t.ctx, dir.ini()));

    dir.write(signedSettingsContent(kPlain), "other.ini");
    QVERIFY(WriteIni(t.ctx, "Warning", "Display", "NO", "other.ini", 1));
    QVERIFY(SettingsFileChanged(t.ctx, dir.path() + "other.ini"));
    QVERIFY(t.messages.shown.isEmpty());
}

// When the store refuses the write, WriteIni returns false and shows one message, and the program
// goes on. The old integrity line must still be in the file, so it may not be stripped before the
// write is known to succeed.
void TestSettings::failedWriteIsReportedAndFileStays() {
    test::SettingsDir dir;
    const QByteArray before = signedSettingsContent(kPlain);
    dir.write(before);
    test::TestContext t;
    RefusingStore store;
    PlatformServices platform;
    platform.profiles = &store;
    t.ctx.platform = &platform;
    QVERIFY(!WriteIni(t.ctx, "Warning", "Display", "NO", "orvalt16.ini", 1));
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, QString("Cannot write to orvalt16.ini!!!"));
    QCOMPARE(t.messages.shown[0].title, QString("Can't save settings!"));
    QCOMPARE(t.messages.shown[0].buttons, Buttons::kOk);
    QCOMPARE(t.messages.shown[0].icon, Icon::kExclamation);
    QCOMPARE(dir.read(), before);
    QVERIFY(!QFile::exists(dir.path() + "ini.tmp"));
    QCOMPARE(t.end.ends, 0);
}

// Pairs each step that comes before the new file is in place with an error for it. The later
// steps, sync-folder and done, are left out: by then the new file has taken the old one's place,
// as everyMomentOfASaveLeavesASignedFile shows.
void TestSettings::failedSaveLeavesTheFileAsItWas_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("error");
    // Only the first element is spelled as a pair; it fixes the type for the braced ones after it.
    for (auto [step, error] : {std::pair{ReplaceStep::kCreateTemp, EACCES},
                               {ReplaceStep::kWriteTemp, ENOSPC},
                               {ReplaceStep::kWriteRest, EIO},
                               {ReplaceStep::kSyncTemp, EIO},
                               {ReplaceStep::kPutInPlace, EXDEV}})
        QTest::addRow("%s", stepName(step)) << int(step) << error;
}

void TestSettings::failedSaveLeavesTheFileAsItWas() {
    // One failed step (a full disk, a failed fsync, a refused rename): the
    // save is reported, and the file keeps its old value and its valid
    // integrity line; nothing is left beside it.
    QFETCH(int, step);
    QFETCH(int, error);
    test::SettingsDir dir;
    const QByteArray before = signedSettingsContent(kPlain);
    dir.write(before);
    test::TestContext t;
    // The hook's return value decides the step: 0 lets it go on, an errno value makes it fail with
    // that error. Here just the step of this row fails.
    HookedStore hooked(t, [&](ReplaceStep s) { return int(s) == step ? error : 0; });
    QVERIFY(!WriteIni(t.ctx, "Warning", "Display", "NO", "orvalt16.ini", 1));
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, QString("Cannot write to orvalt16.ini!!!"));
    QCOMPARE(dir.read(), before);
    QVERIFY(!QFile::exists(dir.path() + "ini.tmp"));
    // Would throw ProgramEnded if the file had lost its valid integrity line.
    CheckSettingsFile(t.ctx);
    QCOMPARE(t.end.ends, 0);
}

void TestSettings::everyMomentOfASaveLeavesASignedFile() {
    // Looked at from every step of the save, the file on disk is the old
    // one or the new one, and both pass the check: no moment with a value
    // whose integrity line is stale.
    test::SettingsDir dir;
    const QByteArray before = signedSettingsContent(kPlain);
    const QByteArray after = signedSettingsContent(QByteArray(kPlain).replace("YES", "NO"));
    dir.write(before);
    test::TestContext t;
    QStringList seen;
    // The hook is called before its step is carried out, so it sees the file as the steps before
    // left it. It returns 0 to let the save run to its end.
    HookedStore hooked(t, [&](ReplaceStep s) {
        const QByteArray now = dir.read();
        seen << QString("%1 %2")
                    .arg(stepName(s))
                    .arg(now == before  ? "old"
                         : now == after ? "new"
                                        : "other");
        return 0;
    });
    QVERIFY(WriteIni(t.ctx, "Warning", "Display", "NO", "orvalt16.ini", 1));
    // The list also pins the order. The temporary file is synced before it is renamed, since a
    // crash could otherwise leave the new name with incomplete contents, and the folder is synced
    // after, to make the rename itself last. The change from old to new falls between put-in-place
    // and sync-folder, with no state in between.
    QCOMPARE(seen,
             QStringList({"create-temp old", "write-temp old", "write-rest old", "sync-temp old",
                          "put-in-place old", "sync-folder new", "done new"}));
    QCOMPARE(dir.read(), after);
}

// A leftover temporary file is used only if it is provably whole. This is stricter than the check
// of the settings file itself, which accepts an empty file and a missing last line end: in a
// temporary file both may mean that writing stopped too early.
void TestSettings::interruptedSaveIsFinishedOrDropped_data() {
    QTest::addColumn<QByteArray>("temp");
    QTest::addColumn<bool>("putInPlace");
    const QByteArray next = signedSettingsContent(QByteArray(kPlain).replace("YES", "NO"));
    QTest::newRow("complete") << next << true;
    QTest::newRow("empty") << QByteArray() << false;
    // Only the final line feed is gone and the number is complete, but nothing proves that the
    // writing had finished, so the file is dropped.
    QTest::newRow("last line end missing") << next.chopped(1) << false;
    QTest::newRow("integrity line cut") << next.chopped(4) << false;
    QTest::newRow("half") << next.left(next.size() / 2) << false;
    QTest::newRow("unsigned") << QByteArray(kPlain) << false;
}

void TestSettings::interruptedSaveIsFinishedOrDropped() {
    QFETCH(QByteArray, temp);
    QFETCH(bool, putInPlace);
    test::SettingsDir dir;
    const QByteArray before = signedSettingsContent(kPlain);
    dir.write(before);
    dir.write(temp, "ini.tmp");
    QCOMPARE(recoverInterruptedSave(dir.ini()),
             putInPlace ? Recovery::kPutInPlace : Recovery::kRemoved);
    QCOMPARE(dir.read(), putInPlace ? temp : before);
    QVERIFY(!QFile::exists(dir.path() + "ini.tmp"));
    // Either outcome uses up the temporary file, so a second call finds nothing to do.
    QCOMPARE(recoverInterruptedSave(dir.ini()), Recovery::kNothingLeft);
}

void TestSettings::onlyRegularFilesAreReadOrWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a signed file") << "link";
    QTest::newRow("link to /dev/zero") << "zero";
}

void TestSettings::onlyRegularFilesAreReadOrWritten() {
    // Neither blocks (a FIFO), nor reads for ever (a device), nor writes
    // through a link: each is refused like a file in the wrong mode, and
    // the user may give up (Cancel).
    QFETCH(QString, kind);
    test::SettingsDir dir;
    const QByteArray target = signedSettingsContent(kPlain);
    dir.write(target, "target.ini");
    dir.putNotRegular(kind, "target.ini");
    test::TestContext t;
    // The prompts take these answers in order: OK makes the code try the same file again, which
    // fails the same way, and Cancel ends the attempts.
    t.messages.answers = {Answer::kOk, Answer::kCancel};
    // Giving up counts as not changed, so the user is not told that a file is corrupted when it
    // could not be read.
    QVERIFY(!SettingsFileChanged(t.ctx, dir.ini()));
    QCOMPARE(t.messages.shown.size(), 2);  // OK tried again, Cancel gave up
    QCOMPARE(t.messages.shown[0].text, QString("Illegal type of access"));
    QCOMPARE(t.messages.shown[0].title, QString("Disk Error"));
    QCOMPARE(t.messages.shown[0].buttons, Buttons::kOkCancel);

    t.messages.shown.clear();
    // A plain read falls back to the default without a prompt. The single message counted below
    // therefore comes from WriteIni alone.
    QCOMPARE(ReadIni(t.ctx, "Warning", "Display", "none", "orvalt16.ini", 0), QString("none"));
    QVERIFY(!WriteIni(t.ctx, "Warning", "Display", "NO", "orvalt16.ini", 1));
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, QString("Cannot write to orvalt16.ini!!!"));
    QCOMPARE(dir.read("target.ini"), target);
    const QFileInfo after(dir.ini());
    // A save that renamed its new file over the path would have turned the link into a regular
    // file. The link must still be there, and its target untouched.
    QCOMPARE(after.isSymLink(), kind != "fifo");
    QCOMPARE(t.end.ends, 0);

    // Not a regular file either: the device itself.
    t.messages.answers = {Answer::kCancel};
    QVERIFY(!SettingsFileChanged(t.ctx, "/dev/zero"));
}

// Copying happens only when there is a source and no target. The return value tells whether a copy
// was made.
void TestSettings::defaultFileIsCopiedWhenTheUsersIsMissing() {
    test::SettingsDir dir;
    const QByteArray shipped = signedSettingsContent(kPlain);
    dir.write(shipped, "shipped.ini");
    const QString nested = dir.path() + "user/config/orvalt16.ini";
    // Without a source the call fails and leaves no empty target, which would stand in the way of
    // a later copy.
    QVERIFY(!copyDefaultSettings(dir.path() + "none.ini", nested));
    QVERIFY(!QFile::exists(nested));
    // The folders user and config do not exist yet and have to be created along the way.
    QVERIFY(copyDefaultSettings(dir.path() + "shipped.ini", nested));
    QCOMPARE(dir.read("user/config/orvalt16.ini"), shipped);
    // The user's own file, even a damaged one, is never replaced.
    dir.write("mine", "user/config/orvalt16.ini");
    QVERIFY(!copyDefaultSettings(dir.path() + "shipped.ini", nested));
    QCOMPARE(dir.read("user/config/orvalt16.ini"), QByteArray("mine"));
    // The user's file is the only one in the folder, so no temporary file stays behind.
    QCOMPARE(QDir(dir.path() + "user/config").entryList(QDir::Files), QStringList{"orvalt16.ini"});
}

// Follows the two halves of signing separately, on the file itself: stripping takes out star lines
// wherever they stand, and appending computes the number over what is left.
void TestSettings::stripThenAppendSigns() {
    test::SettingsDir dir;
    // Star lines at the start, before the end and as a last line without a line end; all three
    // must go, leaving kPlain byte for byte.
    dir.write("*1\r\n" + kPlain + "*2\r\n*3");
    test::TestContext t;
    StripIntegrityLine(t.ctx, dir.ini());
    QCOMPARE(dir.read(), kPlain);
    AppendIntegrityLine(t.ctx, dir.ini());
    QCOMPARE(dir.read(), signedSettingsContent(kPlain));
    dir.write("[S]\r\nk=v");  // no final line end: the new line stays a line of its own
    AppendIntegrityLine(t.ctx, dir.ini());
    // If the star had been joined to "k=v", the last line would not start with it and the file
    // would count as changed.
    QVERIFY(!SettingsFileChanged(t.ctx, dir.ini()));
    dir.write("");  // an empty file stays empty
    StripIntegrityLine(t.ctx, dir.ini());
    AppendIntegrityLine(t.ctx, dir.ini());
    QCOMPARE(dir.read(), QByteArray());
    QVERIFY(!QFile::exists(dir.path() + "ini.tmp"));
    QVERIFY(t.messages.shown.isEmpty());
}

// The three answers lead to exactly three prompts: two retries that fail again, then Cancel.
void TestSettings::fileErrorsArePrompted() {
    // A name too long for the file system: "Illegal filename. Continue?".
    // OK retries the read, Cancel leaves the routine with what it had (0).
    test::SettingsDir dir;
    test::TestContext t;
    t.messages.answers = {Answer::kOk, Answer::kOk, Answer::kCancel};
    QVERIFY(!SettingsFileChanged(t.ctx, dir.path() + QString(300, 'n')));
    QCOMPARE(t.messages.shown.size(), 3);
    for (const auto &m : t.messages.shown) {
        QCOMPARE(m.text, QString("Illegal filename. Continue?"));
        QCOMPARE(m.buttons, Buttons::kOkCancel);
    }
    QCOMPARE(t.end.ends, 0);
}

void TestSettings::fileErrorsOutsideTheTablePassOn() {
    // A directory where the file should be cannot be read; that failure is
    // not a disk error of the table and travels on unprompted.
    test::SettingsDir dir;
    QVERIFY(QDir().mkdir(dir.ini()));
    test::TestContext t;
    // The exception is caught by hand because its number is compared too. QFAIL covers the case
    // that the call returns normally.
    try {
        CheckSettingsFile(t.ctx);
        QFAIL("no failure");
    } catch (const RunTimeFailure &f) {
        QCOMPARE(f.number(), 75);
    }
    QVERIFY(t.messages.shown.isEmpty());
    QCOMPARE(t.end.ends, 0);
}

void TestSettings::saveByRootKeepsTheUsersOwnerAndMode() {
    // Giving a file to another user and running a process as that user both need root, so for
    // anyone else the test is skipped, not failed.
    if (::geteuid() != 0) QSKIP("needs root to save a file another user owns");
    // The user "nobody" owns the settings file; root saves into it with a
    // narrow umask. The user must still own it, with the mode it had, and
    // be able to read it at the next start.
    constexpr uid_t kUser = 65534;
    test::SettingsDir dir;
    dir.write(signedSettingsContent(kPlain));
    const QByteArray ini = QFile::encodeName(dir.ini());
    // The other user has to be able to pass through the folder to reach the file in it.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(::chown(ini.constData(), kUser, kUser), 0);
    QCOMPARE(::chmod(ini.constData(), 0640), 0);
    // With this mask a file newly created by root is open to root alone. As a save puts a new file
    // in place of the old one, owner and mode survive only if the save copies them over.
    const mode_t umaskWas = ::umask(077);
    test::TestContext t;
    // The mask belongs to the whole process, so the result is checked only after the mask is
    // restored; a failing QVERIFY would return before that.
    const bool written = WriteIni(t.ctx, "Warning", "Display", "NO", "orvalt16.ini", 1);
    ::umask(umaskWas);
    QVERIFY(written);
    struct stat st {};
    QCOMPARE(::stat(ini.constData(), &st), 0);
    QCOMPARE(st.st_uid, kUser);
    QCOMPARE(st.st_gid, gid_t(kUser));
    // The mask drops the file type bits from st_mode and keeps the permission bits with setuid,
    // setgid and sticky.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
    QProcess asUser;
    // Reads the file in a child process that has given up root's user, group and extra groups, so
    // the test itself stays root and the read depends only on the file's owner and mode.
    asUser.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "cat", dir.ini()});
    QVERIFY(asUser.waitForFinished(30000));
    QCOMPARE(asUser.exitCode(), 0);
    QCOMPARE(asUser.readAllStandardOutput(), dir.read());
    QVERIFY(!SettingsFileChanged(t.ctx, dir.ini()));
}

// Supplies main. The .moc file is included after it because the class with Q_OBJECT is declared in
// this source file and not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
