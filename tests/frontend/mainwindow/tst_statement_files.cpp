// Statements from files and to files through frmMain on the offscreen
// platform: Open, a drop on the input box, and Save formatted as.
#include <sys/stat.h>

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "harness.h"
#include "mainwindow/statement_file.h"

using namespace orvalt::ui;
using namespace orvalt::ui::test;

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Expected title and text of the limit's message. Both are compared whole, so the text's closing
// blank line counts as much as its words.
const QString kTooLongTitle =
    QStringLiteral("The input string is too long for the current executable settings!");
const QString kTooLongText = QStringLiteral(
    "This version of the executable can process the input string up to 4095 bytes "
    "long. \r\n\r\n");

// QVERIFY and QCOMPARE return from this helper only: the test is marked as failed, but its caller
// runs on. The file is closed when `f` goes out of scope, so the bytes are there for the code
// under test.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The "(none)" mark keeps a file that can't be opened apart from an empty one, which the empty
// save case below relies on.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

// Sends a drag onto the input box carrying `mime`, then drops it there
// when it was accepted. Returns whether the box accepted the drag.
bool dropOn(QPlainTextEdit *box, QMimeData *mime) {
    // A scroll area such as QPlainTextEdit gets its drag and drop events through the viewport, so
    // they are sent there and not to the box.
    QWidget *target = box->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A drag refused on entry gets no drop, as on a real desktop. True therefore needs both events
    // accepted.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The caller owns the result; the events only borrow it, so it must outlive dropOn().
QMimeData *filesMime(const QStringList &paths) {
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
    mime->setUrls(urls);
    return mime;
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs a test once for each row its
// `_data` slot adds. Tests build their own folder and Harness, so nothing carries over from one
// row to the next.
class StatementFilesTest : public QObject {
    Q_OBJECT
  private slots:
    void openLoadsTheWholeFileOrNothing_data();
    void openLoadsTheWholeFileOrNothing();
    void openRefusesWhatIsNoTextFile_data();
    void openRefusesWhatIsNoTextFile();
    void droppedFileIsLoaded_data();
    void droppedFileIsLoaded();
    void droppedTextStillGoesIn();
    void saveWritesTheFormattedTextAtOnce();
    void saveFollowsLinksAndKeepsTheMode();
    void failedSaveLeavesTheFileAsItWas();
};

// ---- Open --------------------------------------------------------------------

void StatementFilesTest::openLoadsTheWholeFileOrNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("loaded");  // the input box's text; empty: too long
    QTest::newRow("plain") << QByteArray("select a from t") << "select a from t";
    QTest::newRow("UTF-8") << QByteArray("select 'é’名' from t") << "select 'é’名' from t";
    // Bytes that are not UTF-8 (a lone \xE9 is not) are Windows-1252.
    QTest::newRow("Windows-1252") << QByteArray("select '\xE9', '\x92\x80' from t")
                                  << QString::fromUtf8("select 'é', '’€' from t");
    // The mark's three bytes must not reach the box.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFselect 1") << "select 1";
    QTest::newRow("LF lines") << QByteArray("select a\nfrom t\n") << "select a\r\nfrom t\r\n";
    QTest::newRow("CR lines") << QByteArray("select a\rfrom t") << "select a\r\nfrom t";
    // A CR LF pair is one line end; treating its halves apart would double the lines.
    QTest::newRow("CR LF lines") << QByteArray("select a\r\nfrom t") << "select a\r\nfrom t";
    // An empty file is loaded and clears the box. Its "" is empty but not null, unlike the
    // QString() of the rows that are too long.
    QTest::newRow("empty") << QByteArray() << "";
    // "select " is 7 bytes, so 7 + 4088 = 4095, the longest statement let in; one more x in the
    // next row makes 4096.
    QTest::newRow("4095 bytes") << "select " + QByteArray(4088, 'x')
                                << "select " + QString(4088, 'x');
    QTest::newRow("4096 bytes") << "select " + QByteArray(4089, 'x') << QString();
    // The limit is on the bytes the library is given: é takes one there.
    QTest::newRow("4096 bytes, 4095 given") << "select " + QByteArray(4086, 'x') + "é"
                                            << "select " + QString(4086, 'x') + "é";
    // 名 has no Windows-1252 code: the statement goes over in UTF-8.
    QTest::newRow("4096 bytes in UTF-8") << "select " + QByteArray(4086, 'x') + "名" << QString();
    // Each LF becomes CR LF in the box, as Format hands it on.
    QTest::newRow("LF lines over the limit") << QByteArray(2048, '\n') << QString();
    // Over the limit by its size on disk already, whereas the 2048 LFs above only reach 4096 bytes
    // once each has become two.
    QTest::newRow("a megabyte") << QByteArray(1 << 20, 'x') << QString();
}

void StatementFilesTest::openLoadsTheWholeFileOrNothing() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, loaded);
    // isNull(), not isEmpty(): the empty file's row expects a load.
    const bool tooLong = loaded.isNull();
    QTemporaryDir dir;
    const QString path = dir.filePath("statement.sql");
    writeFile(path, bytes);
    Harness h;
    // Known text in both boxes shows what openFile() touches: a load replaces the statement and
    // leaves the report, a refusal does the reverse.
    h.box("txtIn")->setPlainText("earlier statement");
    h.box("txtErr")->setPlainText("earlier report");
    QCOMPARE(h.window.openFile(path), !tooLong);
    if (!tooLong) {
        QCOMPARE(h.text("txtIn"), loaded);
        QCOMPARE(h.tc.messages.shown.size(), 0);
        QCOMPARE(h.text("txtErr"), QStringLiteral("earlier report"));
        // What was loaded is formatted as it stands.
        if (!loaded.isEmpty()) {
            h.button("cmdFormat")->click();
            QCOMPARE(h.fake.calls, 1);
        }
        return;
    }
    // The limit's own message, as Format gives it; nothing of the file.
    QCOMPARE(h.text("txtIn"), QStringLiteral("earlier statement"));
    // The count comes first because QCOMPARE leaves the test on a mismatch, so front() is never
    // called on an empty list.
    QCOMPARE(h.tc.messages.shown.size(), 1);
    QCOMPARE(h.tc.messages.shown.front().title, kTooLongTitle);
    QCOMPARE(h.tc.messages.shown.front().text, kTooLongText);
    QCOMPARE(h.tc.messages.shown.front().icon, Icon::kExclamation);
    QCOMPARE(h.text("txtErr"), kTooLongText);
}

void StatementFilesTest::openRefusesWhatIsNoTextFile_data() {
    // Names what the test puts at the path. "missing" matches none of its branches, so nothing is
    // created.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");  // %1: the path
    QTest::newRow("missing") << "missing"
                             << "Cannot read %1: No such file or directory.";
    QTest::newRow("folder") << "folder"
                            << "%1 is not a text file.";
    QTest::newRow("FIFO") << "fifo"
                          << "%1 is not a text file.";
    QTest::newRow("NUL byte") << "nul"
                              << "%1 is not a text file.";
    QTest::newRow("UTF-16") << "utf16"
                            << "%1 is not a text file.";
    QTest::newRow("link to nothing") << "dangling"
                                     << "Cannot read %1: No such file or directory.";
}

void StatementFilesTest::openRefusesWhatIsNoTextFile() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath("statement.sql");
    if (kind == "folder") QVERIFY(QDir().mkdir(path));
    // Opening a FIFO to read normally blocks until a writer comes, and there is none here.
    // openFile() has to refuse it without such a wait, or the test hangs.
    if (kind == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // The length is given because the constructor would otherwise stop at the NUL and write just
    // "select", a good text file. Six letters, the NUL, a space and the 1 make 9.
    if (kind == "nul") writeFile(path, QByteArray("select\0 1", 9));
    if (kind == "utf16") writeFile(path, QByteArray("\xFF\xFEs\0e\0l\0", 8));
    // The link itself exists but its target is never created, so the error is that of a missing
    // file.
    if (kind == "dangling") QVERIFY(QFile::link(dir.filePath("gone.sql"), path));
    Harness h;
    h.box("txtIn")->setPlainText("earlier statement");
    QVERIFY(!h.window.openFile(path));
    QCOMPARE(h.text("txtIn"), QStringLiteral("earlier statement"));
    QCOMPARE(h.tc.messages.shown.size(), 1);
    QCOMPARE(h.tc.messages.shown.front().text, message.arg(path));
    QCOMPARE(h.tc.messages.shown.front().title, QStringLiteral("Can't open the file!"));
    QCOMPARE(h.tc.messages.shown.front().icon, Icon::kExclamation);
}

// ---- drops -------------------------------------------------------------------

void StatementFilesTest::droppedFileIsLoaded_data() {
    QTest::addColumn<QStringList>("names");   // files in the drop
    QTest::addColumn<QByteArray>("content");  // of each
    QTest::addColumn<bool>("loaded");
    const QByteArray sql("select a from t");
    QTest::newRow(".sql") << QStringList{"q.sql"} << sql << true;
    QTest::newRow(".SQL") << QStringList{"Q.SQL"} << sql << true;
    QTest::newRow(".txt") << QStringList{"q.txt"} << sql << true;
    QTest::newRow("text without a suffix") << QStringList{"query"} << sql << true;
    // The length of 10 keeps the two NUL bytes at the end.
    QTest::newRow("a picture") << QStringList{"p.png"} << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10)
                               << false;
    // Either file would be accepted alone; it is their number that gets the drop refused.
    QTest::newRow("two files") << QStringList{"a.sql", "b.sql"} << sql << false;
    // The closing slash makes the test create a folder. Its .sql ending shows that a fitting name
    // isn't enough.
    QTest::newRow("a folder") << QStringList{"folder.sql/"} << sql << false;
}

void StatementFilesTest::droppedFileIsLoaded() {
    QFETCH(QStringList, names);
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    QStringList paths;
    for (const QString &name : names) {
        const QString path = dir.filePath(name);
        if (name.endsWith('/'))
            QVERIFY(QDir().mkdir(path));
        else
            writeFile(path, content);
        paths << path;
    }
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    h.box("txtIn")->setPlainText("earlier statement");
    std::unique_ptr<QMimeData> mime(filesMime(paths));
    QCOMPARE(dropOn(h.box("txtIn"), mime.get()), loaded);
    QCOMPARE(h.text("txtIn"), loaded ? QString::fromUtf8(content) : "earlier statement");
    // A refused drop is silent, while openFile() reports what it refuses.
    QCOMPARE(h.tc.messages.shown.size(), 0);
}

void StatementFilesTest::droppedTextStillGoesIn() {
    Harness h;
    h.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    QMimeData mime;
    mime.setText("select 1");
    QVERIFY(dropOn(h.box("txtIn"), &mime));
    QCOMPARE(h.text("txtIn"), QStringLiteral("select 1"));
    // A too-long file dropped gets the limit's message like one opened.
    QTemporaryDir dir;
    writeFile(dir.filePath("long.sql"), QByteArray(5000, 'x'));
    std::unique_ptr<QMimeData> files(filesMime({dir.filePath("long.sql")}));
    // The drop counts as accepted though nothing is loaded: the refusal comes as a message, and
    // the box keeps the text dropped before.
    QVERIFY(dropOn(h.box("txtIn"), files.get()));
    QCOMPARE(h.text("txtIn"), QStringLiteral("select 1"));
    QCOMPARE(h.tc.messages.shown.size(), 1);
    QCOMPARE(h.tc.messages.shown.front().title, kTooLongTitle);
}

// ---- Save formatted as ------------------------------------------------------------

void StatementFilesTest::saveWritesTheFormattedTextAtOnce() {
    QTemporaryDir dir;
    Harness h;
    const struct {
        QString shown;
        // Text without a final line end gets one CR LF, text that has one gets no second, and
        // empty text stays empty. The space after "b" is kept.
        QByteArray saved;
    } cases[] = {
        {"select a,\r\n       b \r\nfrom t", "select a,\r\n       b \r\nfrom t\r\n"},
        {"select 'é’名'\r\n", "select 'é’名'\r\n"},
        {"", ""},
    };
    for (const auto &c : cases) {
        h.box("txtOut")->setPlainText(c.shown);
        // The same path each time, so the second and third saves replace an existing file, the
        // last one with nothing.
        const QString path = dir.filePath("out.sql");
        QVERIFY(h.window.saveFormattedAs(path));
        QCOMPARE(readFile(path), c.saved);
        // Read back, it is what was shown.
        QVERIFY(h.window.openFile(path));
        QCOMPARE(h.text("txtIn"), QString::fromUtf8(c.saved));
    }
    QCOMPARE(h.tc.messages.shown.size(), 0);
    // Nothing but the file is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"out.sql"});
}

void StatementFilesTest::saveFollowsLinksAndKeepsTheMode() {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.sql"), link = dir.filePath("link.sql");
    writeFile(real, "old");
    // Mode 0600 is narrower than what a new file usually gets, so a save that made a fresh file
    // without copying the mode would show.
    QVERIFY(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QVERIFY(QFile::link(real, link));
    Harness h;
    h.box("txtOut")->setPlainText("select 1");
    QVERIFY(h.window.saveFormattedAs(link));
    // Renaming a new file over the given path would have put a plain file in the link's place and
    // left real.sql with "old".
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(real), QByteArray("select 1\r\n"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

void StatementFilesTest::failedSaveLeavesTheFileAsItWas() {
    QTemporaryDir dir;
    Harness h;
    h.box("txtOut")->setPlainText("select 1");
    // None of the three folders exists, and saving must not create them.
    const QString missing = dir.filePath("no/such/folder/out.sql");
    QVERIFY(!h.window.saveFormattedAs(missing));
    QCOMPARE(h.tc.messages.shown.size(), 1);
    QCOMPARE(h.tc.messages.shown.front().text,
             "Cannot write to " + missing + ": No such file or directory.");
    QCOMPARE(h.tc.messages.shown.front().title, QStringLiteral("Can't save the file!"));
    QVERIFY(!QFileInfo::exists(missing));

    // Stopped after half of it was written, the old file is whole and no
    // temporary file is left.
    const QString path = dir.filePath("keep.sql");
    writeFile(path, "old content");
    // Called directly, not through the window, to pass the callback: it is asked at each step, 0
    // lets the step go on and an errno value makes it fail with that error.
    const auto failure = saveStatementFile(path, "select 1", kCrLf, [](ReplaceStep step) {
        return step == ReplaceStep::kWriteRest ? ENOSPC : 0;
    });
    QVERIFY(failure);
    QCOMPARE(failure->error, ENOSPC);
    QCOMPARE(readFile(path), QByteArray("old content"));
    // QDir::Hidden is needed to catch a leftover whose name starts with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.sql"});
}

// The .moc include below is needed because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_MAIN(StatementFilesTest)
#include "tst_statement_files.moc"
