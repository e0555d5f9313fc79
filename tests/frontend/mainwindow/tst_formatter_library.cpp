// Binding liborvalt16 at run time, and statements through the real library.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "harness.h"
#include "mainwindow/formatter_library.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

class FormatterLibraryTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test pairs the two slots by name: the _data slot fills a table and the test then runs
    // once per row. Renaming only one of them breaks the pair.
    void unusableLibraryIsReported_data();
    void unusableLibraryIsReported();
    void bindsTheLibraryBesideTheProgram();
    void statementsComeBackUnchanged_data();
    void statementsComeBackUnchanged();
    void cutResultLosesOnlyTheCut();
    void beepIsHeardOncePerReport_data();
    void beepIsHeardOncePerReport();
};

void FormatterLibraryTest::unusableLibraryIsReported_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("reason");  // a piece of the expected reason
    QTest::newRow("missing") << "/nonexistent-orvalt-dir"
                             << "does not exist";
    // The word is a marker, not a path; the test puts a temporary folder in its place. The empty
    // reason matches any text, since the loader's wording is not fixed here.
    QTest::newRow("damaged") << "damaged"
                             << "";
    // This library can be opened but has no entry of the expected name, so the reason has to
    // mention ORVALT.
    QTest::newRow("no ORVALT") << QStringLiteral(ORVALT_NOENTRY_DIR) << "ORVALT";
}

void FormatterLibraryTest::unusableLibraryIsReported() {
    QFETCH(QString, dir);
    QFETCH(QString, reason);
    QTemporaryDir temp;
    // Writes a text file under the library's own name, so the file is found but cannot be loaded.
    // The temporary folder lasts until the test function returns, past the click that tries to
    // bind.
    if (dir == "damaged") {
        dir = temp.path();
        QFile f(dir + "/" + FormatterLibrary::fileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a shared library\n");
    }
    FormatterLibrary library(FormatterLibrary::Options{dir, false, {}});
    Harness h(&library);
    h.box("txtIn")->setPlainText("select a,b from t");
    h.box("txtOut")->setPlainText("earlier output");
    h.button("cmdFormat")->click();

    QCOMPARE(h.tc.messages.shown.size(), 1);
    const QString text = h.tc.messages.shown.front().text;
    QVERIFY2(text.contains(dir + "/liborvalt16.so"), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    // Checks that some reason follows the label. For the damaged row, whose expected piece is
    // empty, this is the only check on the reason.
    QVERIFY2(text.contains("Reason: ") && !text.endsWith("Reason: "), qPrintable(text));
    QCOMPARE(h.text("txtOut"), QStringLiteral("earlier output"));
    QCOMPARE(h.text("txtErr"), QString());
    QVERIFY(library.boundFile().isEmpty());
}

void FormatterLibraryTest::bindsTheLibraryBesideTheProgram() {
    // The tests sit beside liborvalt16.so in the build's bin folder, as the
    // program does; nothing tells the binding where to look.
    FormatterLibrary library;
    const auto problem = library.bind();
    // The condition in the message keeps it from reading an empty optional when the bind
    // succeeded.
    QVERIFY2(!problem, problem ? qPrintable(problem->file + ": " + problem->reason) : "");
    QCOMPARE(QFileInfo(library.boundFile()).absolutePath(),
             QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath());
    QVERIFY(!library.bind());  // a second bind is a no-op
}

void FormatterLibraryTest::statementsComeBackUnchanged_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // The blank before "from" stays at the end of its line, and the seven spaces are the width of
    // "select ".
    QTest::newRow("plain") << "select a,b from t"
                           << "select a," + kCrLf + "       b " + kCrLf + "from t";
    QTest::newRow("windows-1252") << u"select é,’ from t"_qs
                                  << u"select é,"_qs + kCrLf + u"       ’ "_qs + kCrLf + "from t";
    // The third character has no Windows-1252 code, so this statement travels as UTF-8, while the
    // row above fits in one byte per character.
    QTest::newRow("utf-8") << u"select é,’,名 from t"_qs
                           << u"select é,"_qs + kCrLf + u"       ’,"_qs + kCrLf + u"       名 "_qs +
                                  kCrLf + "from t";
}

void FormatterLibraryTest::statementsComeBackUnchanged() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    TestContext tc;
    MainWindow window(tc.ctx);  // binds the real library, as the program does
    window.findChild<QPlainTextEdit *>("txtIn")->setPlainText(input);
    window.findChild<QPushButton *>("cmdFormat")->click();
    QVERIFY(tc.messages.shown.isEmpty());
    const auto text = [&](const char *box) {
        return MainWindow::boxText(window.findChild<QPlainTextEdit *>(box), kCrLf);
    };
    QCOMPARE(text("txtErr"), QString());
    QCOMPARE(text("txtOut"), output);
}

void FormatterLibraryTest::cutResultLosesOnlyTheCut() {
    // A UTF-8 statement that fits but whose formatted form does not: the
    // library cuts it at 4095 bytes, which may fall inside a character.
    FormatterLibrary raw;
    QVERIFY(!raw.bind());
    // Calls the library without the window. The buffer is capacity + 1 bytes: the statement,
    // spaces up to capacity, then a NUL. The statement must not be longer than capacity. The
    // result is read up to its first NUL.
    const auto formatRaw = [&](const QByteArray &statement, int capacity) {
        QByteArray text = statement + QByteArray(capacity - statement.size(), ' ') + '\0';
        QByteArray error(1024, '\0');
        raw.format(text.data(), std::int16_t(capacity), error.data(), 1023, 0);
        return QByteArray(text.constData());
    };
    const QString report = QStringLiteral(
        "During formatting the SQL string was inflated beyond the allocated buffer. The string was "
        "truncated.\r\nAllocate the longer buffer for SQL statement.\r\n");
    bool cutInsideCharacter = false;
    // Each character of the items takes three bytes, so one more leading letter moves the cut by
    // one byte within a character. With no shift a formatted item takes 40 bytes, and 4095 - 7 =
    // 102 * 40 + 8: the cut leaves two whole characters and two bytes of a third.
    for (int shift = 0; shift < 3; ++shift) {
        QStringList items;
        for (int i = 0; i < 130; ++i) items << u"名名名名名名名名名名"_qs;
        const QString input =
            "select " + QString(shift, 'a') + items.join(',') + QStringLiteral(" from t");
        // The input is 130 * 30 + 129 + 14 = 4043 bytes plus the shift, so it passes the window's
        // limit; nine more bytes at each of the 129 commas then push the result past 4095.
        QVERIFY(input.toUtf8().size() <= 4095);
        const QString whole = QString::fromUtf8(formatRaw(input.toUtf8(), 8000));
        const QByteArray cut = formatRaw(input.toUtf8(), 4095);

        TestContext tc;
        MainWindow window(tc.ctx);
        window.findChild<QPlainTextEdit *>("txtIn")->setPlainText(input);
        window.findChild<QPushButton *>("cmdFormat")->click();
        const QString out =
            MainWindow::boxText(window.findChild<QPlainTextEdit *>("txtOut"), kCrLf);
        QCOMPARE(MainWindow::boxText(window.findChild<QPlainTextEdit *>("txtErr"), kCrLf), report);
        QVERIFY(!out.contains(QChar::ReplacementCharacter));
        QVERIFY(whole.startsWith(out));
        // Nothing but the part of one character that the cut left over.
        QVERIFY(cut.startsWith(out.toUtf8()));
        // A three-byte character that was cut can leave one or two bytes behind, never more.
        QVERIFY(cut.size() - out.toUtf8().size() <= 2);
        if (out.toUtf8().size() < cut.size()) cutInsideCharacter = true;
    }
    // Without this the loop could pass with every cut on a character boundary, and the trimming
    // would go untested.
    QVERIFY(cutInsideCharacter);
}

void FormatterLibraryTest::beepIsHeardOncePerReport_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("beeps");
    QTest::newRow("formatted") << "select a,b from t" << 0;
    QTest::newRow("refused") << "with x as (select 1) select * from x" << 1;
}

void FormatterLibraryTest::beepIsHeardOncePerReport() {
    QFETCH(QString, input);
    QFETCH(int, beeps);
    int heard = 0;
    // The counter and the library are declared before the harness, so both are still there for the
    // window's calls.
    FormatterLibrary library(FormatterLibrary::Options{{}, true, [&] { ++heard; }});
    Harness h(&library);
    h.box("txtIn")->setPlainText(input);
    h.button("cmdFormat")->click();
    QCOMPARE(heard, beeps);
}

QTEST_MAIN(FormatterLibraryTest)
#include "tst_formatter_library.moc"
