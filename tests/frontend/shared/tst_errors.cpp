#include <QtTest>

#include "fakes.h"
#include "shared/errors.h"

using namespace orvalt::ui;
using test::ProgramEnded;

Q_DECLARE_METATYPE(orvalt::ui::Buttons)
Q_DECLARE_METATYPE(orvalt::ui::Answer)

class TestErrors : public QObject {
    Q_OBJECT
  private slots:
    void diskErrorPrompts_data();
    void diskErrorPrompts();
    void missingFileEndsTheProgram();
    void unknownNumbersPassOn_data();
    void unknownNumbersPassOn();
    void fatalErrorNamesTheProcedure_data();
    void fatalErrorNamesTheProcedure();
    void unhandledFailureReport();
};

void TestErrors::diskErrorPrompts_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<DiskAnswer>("expected");

    // Each button of the set, with the answer it stands for.
    using D = DiskAnswer;
    const QList<QPair<Answer, D>> okCancel = {{Answer::kOk, D::kRetry},
                                              {Answer::kCancel, D::kGiveUp}};
    const QList<QPair<Answer, D>> abortRetryIgnore = {
        {Answer::kAbort, D::kGiveUp}, {Answer::kRetry, D::kRetry}, {Answer::kIgnore, D::kSkip}};
    const char *names[] = {"Ok", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    // The prompt that an error brings, answered with every button it has.
    const auto prompt = [&](int number, const char *text, Buttons buttons) {
        for (const auto &[answer, expected] :
             buttons == Buttons::kOkCancel ? okCancel : abortRetryIgnore)
            QTest::addRow("%d %s", number, names[int(answer)])
                << number << QString(text) << buttons << answer << expected;
    };
    prompt(68, "Drive not present. Retry?", Buttons::kOkCancel);
    prompt(71, "Drive not ready. Retry?", Buttons::kOkCancel);
    prompt(57, "Internal disk error.", Buttons::kAbortRetryIgnore);
    prompt(61, "Disk is full. Continue?", Buttons::kAbortRetryIgnore);
    // Two numbers, one prompt.
    prompt(64, "Illegal filename. Continue?", Buttons::kOkCancel);
    prompt(52, "Illegal filename. Continue?", Buttons::kOkCancel);
    prompt(76, "Illegal pathname. Continue?", Buttons::kOkCancel);
    prompt(54, "Illegal type of access", Buttons::kOkCancel);
    prompt(55, "File is already open", Buttons::kOkCancel);
    prompt(62, "Non standard EOF marker or attempt to read beyond it", Buttons::kOkCancel);
}

void TestErrors::diskErrorPrompts() {
    QFETCH(int, number);
    QFETCH(QString, text);
    QFETCH(Buttons, buttons);
    QFETCH(Answer, answer);
    QFETCH(DiskAnswer, expected);
    test::TestContext t;
    t.messages.answers.push_back(answer);
    QCOMPARE(AskDiskError(t.ctx, number, "/some/orvalt16.ini"), expected);
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, text);
    QCOMPARE(t.messages.shown[0].title, QString("Disk Error"));
    QCOMPARE(t.messages.shown[0].buttons, buttons);
    QCOMPARE(t.messages.shown[0].icon, Icon::kExclamation);
    QCOMPARE(t.end.ends, 0);
}

void TestErrors::missingFileEndsTheProgram() {
    test::TestContext t;
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, AskDiskError(t.ctx, 53, "/home/u/orvalt16.ini"));
    QCOMPARE(t.end.ends, 1);
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text,
             QString("File /home/u/orvalt16.ini not found.\r\n\r\nOrvalt relies extensively on "
                     "the ini file. It maintaines it automaticaly and can't work without it or if "
                     "it is corrupted. Program does not allow manual editing of ini file.\r\n\r\n"
                     "Please reinstall the program and do not edit ini file in the future.\r\n\r\n"
                     "Exiting Now..."));
    QCOMPARE(t.messages.shown[0].title, QString("Disk Error"));
    QCOMPARE(t.messages.shown[0].buttons, Buttons::kOk);
    QCOMPARE(t.messages.shown[0].icon, Icon::kStop);
}

void TestErrors::unknownNumbersPassOn_data() {
    QTest::addColumn<int>("number");
    for (int n : {0, 1, 5, 51, 56, 58, 63, 75, 530, -53, 32767}) QTest::addRow("%d", n) << n;
}

void TestErrors::unknownNumbersPassOn() {
    QFETCH(int, number);
    test::TestContext t;
    QCOMPARE(AskDiskError(t.ctx, number, "/x"), DiskAnswer::kPassOn);
    QVERIFY(t.messages.shown.isEmpty());
    QCOMPARE(t.end.ends, 0);
}

void TestErrors::fatalErrorNamesTheProcedure_data() {
    QTest::addColumn<QString>("procedure");
    QTest::newRow("load handler") << "FormMoreLoad";
    QTest::newRow("drawing") << "DrawPicture";
}

void TestErrors::fatalErrorNamesTheProcedure() {
    QFETCH(QString, procedure);
    test::TestContext t;
    QVERIFY_THROWS_EXCEPTION(ProgramEnded, ReportFatalError(t.ctx, procedure));
    QCOMPARE(t.end.ends, 1);
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, "Unanticipated error in " + procedure + "! Exiting...");
    QCOMPARE(t.messages.shown[0].title, "Error in " + procedure);
    QCOMPARE(t.messages.shown[0].buttons, Buttons::kOk);
    QCOMPARE(t.messages.shown[0].icon, Icon::kStop);
}

void TestErrors::unhandledFailureReport() {
    test::TestContext t;
    QVERIFY_THROWS_EXCEPTION(
        ProgramEnded, reportUnhandledFailure(t.ctx, RunTimeFailure(75, "/x: Is a directory")));
    QCOMPARE(t.messages.shown.size(), 1);
    QCOMPARE(t.messages.shown[0].text, QString("Run-time error '75':\r\n\r\n/x: Is a directory"));
    QCOMPARE(t.messages.shown[0].title, QString("ORVALT16"));
    QCOMPARE(t.messages.shown[0].icon, Icon::kStop);
}

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
