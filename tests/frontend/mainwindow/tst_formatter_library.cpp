// Binding liborvalt16 at run time, and statements through the real library.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "formatter_library.h"
#include "harness.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

class FormatterLibraryTest : public QObject {
    Q_OBJECT
  private slots:
    void unusableLibraryIsReported_data();
    void unusableLibraryIsReported();
    void bindsTheLibraryBesideTheProgram();
    void statementsComeBackUnchanged_data();
    void statementsComeBackUnchanged();
    void beepIsHeardOncePerReport_data();
    void beepIsHeardOncePerReport();
};

void FormatterLibraryTest::unusableLibraryIsReported_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("reason");  // a piece of the expected reason
    QTest::newRow("missing") << "/nonexistent-orvalt-dir"
                             << "does not exist";
    QTest::newRow("damaged") << "damaged"
                             << "";
    QTest::newRow("no ORVALT") << QStringLiteral(ORVALT_NOENTRY_DIR) << "ORVALT";
}

void FormatterLibraryTest::unusableLibraryIsReported() {
    QFETCH(QString, dir);
    QFETCH(QString, reason);
    QTemporaryDir temp;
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
    QVERIFY2(!problem, problem ? qPrintable(problem->file + ": " + problem->reason) : "");
    QCOMPARE(QFileInfo(library.boundFile()).absolutePath(),
             QFileInfo(QCoreApplication::applicationDirPath()).absoluteFilePath());
    QVERIFY(!library.bind());  // a second bind is a no-op
}

void FormatterLibraryTest::statementsComeBackUnchanged_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("plain") << "select a,b from t"
                           << "select a," + kCrLf + "       b " + kCrLf + "from t";
    QTest::newRow("windows-1252") << u"select é,’ from t"_qs
                                  << u"select é,"_qs + kCrLf + u"       ’ "_qs + kCrLf + "from t";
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
    FormatterLibrary library(FormatterLibrary::Options{{}, true, [&] { ++heard; }});
    Harness h(&library);
    h.box("txtIn")->setPlainText(input);
    h.button("cmdFormat")->click();
    QCOMPARE(heard, beeps);
}

QTEST_MAIN(FormatterLibraryTest)
#include "tst_formatter_library.moc"
