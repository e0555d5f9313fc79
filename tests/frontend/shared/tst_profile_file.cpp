/*
 * Pins down how FileProfileStore reads and writes single keys of an ini file, down to the exact
 * bytes left on disk. Each test first makes a SettingsDir, which points the settings directory at
 * a temporary folder for as long as it lives, then calls the store and compares the value, the
 * count or the file. Reading is lenient about case, blanks and quotes and falls back on a default.
 * Writing leaves the other lines as they were and turns down names or values that would change the
 * file's structure.
 */
#include <QDir>
#include <QtTest>

#include "settings_dir.h"
#include "shared/profile_file.h"

using namespace orvalt::ui;

class TestProfileFile : public QObject {
    Q_OBJECT
  private slots:
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void readCutsToBufferAndCountsCharacters();
    void bareNameLivesInSettingsDir();
    void unwritablePathReportsZero();
    void refusesValuesThatWouldBreakTheFile();
};

void TestProfileFile::reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");  // "<default>" when absent

    // One file for most rows: a key ahead of any section, a commented-out twin of Display, a
    // duplicate, and a second section with bare LF line ends.
    const QByteArray f =
        "top=1\r\n[Warning]\r\nDisplay=YES\r\n; Display=NO\r\n"
        "Other = spaced value \r\nQuoted=\"a b\"\r\nDup=first\r\nDup=second\r\n"
        "Eq=a=b\r\nEmpty=\r\n[Next]\nDisplay=lf\n";
    QTest::newRow("exact") << f << "Warning"
                           << "Display"
                           << "YES";
    QTest::newRow("names in any case") << f << "wARNING"
                                       << "dISPLAY"
                                       << "YES";
    QTest::newRow("blanks around") << f << "Warning"
                                   << "other"
                                   << "spaced value";
    QTest::newRow("quotes dropped") << f << "Warning"
                                    << "Quoted"
                                    << "a b";
    QTest::newRow("first duplicate") << f << "Warning"
                                     << "Dup"
                                     << "first";
    // Only the first equals sign separates key from value; later ones belong to the value.
    QTest::newRow("equals in value") << f << "Warning"
                                     << "Eq"
                                     << "a=b";
    // A key that is present but empty gives an empty text and a count of 0, not the default.
    QTest::newRow("empty value") << f << "Warning"
                                 << "Empty"
                                 << "";
    // Display also stands in [Warning], earlier in the file, so a search that ignored sections
    // would give YES.
    QTest::newRow("own section only") << f << "Next"
                                      << "Display"
                                      << "lf";
    QTest::newRow("missing key") << f << "Warning"
                                 << "Nope"
                                 << "<default>";
    QTest::newRow("missing section") << f << "Absent"
                                     << "Display"
                                     << "<default>";
    // An empty section name does not reach the lines above the first header.
    QTest::newRow("key before any section") << f << ""
                                            << "top"
                                            << "<default>";
    // Split at the equals sign, this line would give a key named ";k"; it must be passed over as a
    // comment before that.
    QTest::newRow("comment is no key") << QByteArray("[S]\r\n;k=v\r\n") << "S"
                                       << ";k"
                                       << "<default>";
    QTest::newRow("empty file") << QByteArray() << "Warning"
                                << "Display"
                                << "<default>";
}

void TestProfileFile::reads() {
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    test::SettingsDir dir;
    dir.write(file);
    FileProfileStore store;
    QString out;
    // The count is the length of what was put in `out`, also when the default stands in:
    // "<default>" gives 9.
    const int n = store.getString(section, key, "<default>", out, 255, dir.ini());
    QCOMPARE(out, expected);
    QCOMPARE(n, int(expected.size()));
}

void TestProfileFile::writes_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("after");

    const QByteArray f =
        "; kept\r\n[Warning]\r\nDisplay=YES\r\n\r\n[Registration]\r\n"
        "Version=1.0\r\n*4733\r\n";
    // Section and key are found in any case, but the file keeps its own spelling: asked for
    // DISPLAY, the line stays Display.
    QTest::newRow("replace, rest kept")
        << f << "warning"
        << "DISPLAY"
        << QByteArray(
               "; kept\r\n[Warning]\r\nDisplay=v\r\n\r\n[Registration]\r\n"
               "Version=1.0\r\n*4733\r\n");
    // The key goes above the blank line that sets the sections apart, so the gap stays in front of
    // the next header.
    QTest::newRow("new key after the section's last key")
        << f << "Warning"
        << "New"
        << QByteArray(
               "; kept\r\n[Warning]\r\nDisplay=YES\r\nNew=v\r\n\r\n[Registration]\r\n"
               "Version=1.0\r\n*4733\r\n");
    // The line starting with an asterisk has no equals sign and is no key; it must remain the last
    // line of the file.
    QTest::newRow("new key in the last section, before the integrity line")
        << f << "Registration"
        << "Owner"
        << QByteArray(
               "; kept\r\n[Warning]\r\nDisplay=YES\r\n\r\n[Registration]\r\n"
               "Version=1.0\r\nOwner=v\r\n*4733\r\n");
    QTest::newRow("new section at the end") << f << "Extra"
                                            << "K" << f + "[Extra]\r\nK=v\r\n";
    // The open last line is ended first, or the header would run on as "x=1[B]". The added line
    // ends are CRLF, although the first line of this file ends in LF.
    QTest::newRow("last line without line end") << QByteArray("[A]\nx=1") << "B"
                                                << "y" << QByteArray("[A]\nx=1\r\n[B]\r\ny=v\r\n");
    // A replaced line keeps the line end it had.
    QTest::newRow("LF lines stay LF") << QByteArray("[A]\nx=1\ny=2\n") << "a"
                                      << "X" << QByteArray("[A]\nx=v\ny=2\n");
    // With no key to follow, the new one goes right under its header and not into [B].
    QTest::newRow("empty section header") << QByteArray("[A]\r\n[B]\r\n") << "A"
                                          << "k" << QByteArray("[A]\r\nk=v\r\n[B]\r\n");
}

void TestProfileFile::writes() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QByteArray, after);
    test::SettingsDir dir;
    dir.write(before);
    FileProfileStore store;
    QVERIFY(store.writeString(section, key, "v", dir.ini()));
    QCOMPARE(dir.read(), after);
}

void TestProfileFile::readCutsToBufferAndCountsCharacters() {
    test::SettingsDir dir;
    dir.write("[S]\r\nk=" + QByteArray(300, 'x') + "\r\n");
    FileProfileStore store;
    QString out;
    // The size of 255 includes room for a terminator, so 254 of the 300 characters are kept, and
    // the count tells the cut length, not the full one.
    QCOMPARE(store.getString("S", "k", "", out, 255, dir.ini()), 254);
    QCOMPARE(out, QString(254, 'x'));
    // The default is cut by the same rule as a value from the file.
    QCOMPARE(store.getString("S", "none", QString(300, 'd'), out, 255, dir.ini()), 254);
}

void TestProfileFile::bareNameLivesInSettingsDir() {
    test::SettingsDir dir;
    FileProfileStore store;
    // A name without a folder is looked up in the settings directory. Neither file nor section
    // exists yet, and the write creates both.
    QVERIFY(store.writeString("S", "k", "v", "orvalt16.ini"));
    QCOMPARE(dir.read(), QByteArray("[S]\r\nk=v\r\n"));
    QString out;
    QCOMPARE(store.getString("s", "K", "", out, 255, "orvalt16.ini"), 1);
    QCOMPARE(out, QString("v"));
}

void TestProfileFile::unwritablePathReportsZero() {
    // A directory in the file's place stops root as well as anyone.
    test::SettingsDir dir;
    QVERIFY(QDir().mkdir(dir.ini()));
    FileProfileStore store;
    QVERIFY(!store.writeString("S", "k", "v", dir.ini()));
    // The failed write must also leave the directory in place, not swap a file in for it.
    QVERIFY(QFileInfo(dir.ini()).isDir());
    // Missing parent folders are not created; the write just reports failure.
    QVERIFY(!store.writeString("S", "k", "v", dir.path() + "missing/dir/orvalt16.ini"));
}

void TestProfileFile::refusesValuesThatWouldBreakTheFile() {
    test::SettingsDir dir;
    const QByteArray before = "[S]\r\nk=1\r\n";
    dir.write(before);
    FileProfileStore store;
    // The line break would end the value early and make the rest a section header of its own.
    QVERIFY(!store.writeString("S", "k", "a\r\n[Injected]", dir.ini()));
    QVERIFY(!store.writeString("S]x", "k", "v", dir.ini()));
    // Written out, this would be "k=x=v", which reads back as key k with the value "x=v".
    QVERIFY(!store.writeString("S", "k=x", "v", dir.ini()));
    QVERIFY(!store.writeString("S", "", "v", dir.ini()));
    // One comparison covers all four refusals: none of them may have touched the file.
    QCOMPARE(dir.read(), before);
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profile_file.moc"
