#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextDocument>
#include <initializer_list>
#include <vector>

#include "format_request.h"
#include "formatter_library.h"
#include "main_layout.h"
#include "shared/app_context.h"
#include "shared/design.h"
#include "shared/fonts.h"
#include "shared/services.h"
#include "shared/twips.h"
#include "shared/wait_cursor.h"
#include "statement_file.h"
#include "windows/program_icon.h"

namespace orvalt::ui {

namespace {

QFont sansSerif() {
    return designFont(QStringLiteral("MS Sans Serif"), 8.25);
}

// The busy state of one Format: hourglass for the whole program and the
// four buttons that would start another one disabled, in that order;
// undone in the same order, whatever way the Format ends.
class BusyState {
  public:
    explicit BusyState(std::initializer_list<QWidget *> buttons) : buttons_(buttons) {
        for (QWidget *b : buttons_) b->setEnabled(false);
    }
    ~BusyState() {
        for (QWidget *b : buttons_) b->setEnabled(true);
    }
    BusyState(const BusyState &) = delete;
    BusyState &operator=(const BusyState &) = delete;

  private:
    OverrideCursor hourglass_{Qt::WaitCursor};  // set first, restored last
    std::vector<QWidget *> buttons_;
};

bool isEnterKey(const QKeyEvent *e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

}  // namespace

MainWindow::MainWindow(AppContext &ctx, QWidget *parent)
    : MainWindow(ctx, std::make_unique<FormatterLibrary>(), nullptr, parent) {}

MainWindow::MainWindow(AppContext &ctx, Formatter &formatter, QWidget *parent)
    : MainWindow(ctx, nullptr, &formatter, parent) {}

MainWindow::MainWindow(AppContext &ctx, std::unique_ptr<Formatter> owned, Formatter *formatter,
                       QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint),
      ctx_(ctx),
      ownedFormatter_(std::move(owned)),
      formatter_(formatter ? *formatter : *ownedFormatter_) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(programIcon());
    buildControls();
    buildMenus();
    connectCommands();
    // The design is the smallest size; the window starts at it.
    resize(minimumSizeHint());
    cmdFormat_->setFocus(Qt::OtherFocusReason);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("frmMainClient"));
    QPalette grey = client->palette();
    grey.setColor(QPalette::Window, kLightGrey);
    client->setPalette(grey);
    client->setAutoFillBackground(true);
    const MainLayout layout(Twips(logicalDpiX(), logicalDpiY()));
    client->setMinimumSize(layout.designSize());
    setCentralWidget(client);

    const auto place = [&](QWidget *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(layout.place(QLatin1String(name), layout.designSize()));
        w->setFont(sansSerif());
    };
    const auto button = [&](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, client);
        place(b, name);
        // Enter presses whichever button has the focus, as Space does.
        b->setAutoDefault(true);
        return b;
    };
    const auto box = [&](const char *name, bool outputOnly) {
        auto *t = new QPlainTextEdit(client);
        place(t, name);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setTabChangesFocus(true);
        if (outputOnly) {
            // Filled by the program only: typed characters, pastes and drops
            // are refused, while the caret, selection and scrolling work.
            t->setReadOnly(true);
            t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            QPalette p = t->palette();
            p.setColor(QPalette::Base, kLightGrey);
            t->setPalette(p);
        }
        t->installEventFilter(this);
        return t;
    };
    const auto label = [&](const char *name, const QString &caption) {
        auto *l = new QLabel(caption, client);
        place(l, name);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };

    cmdFormat_ = new QPushButton(QStringLiteral("&Format"), client);
    place(cmdFormat_, "cmdFormat");
    cmdFormat_->setDefault(true);
    txtIn_ = box("txtIn", false);
    // A file dropped on the input box is loaded; the drop events reach the
    // box's viewport.
    txtIn_->viewport()->installEventFilter(this);
    txtOut_ = box("txtOut", true);
    txtOut_->setFont(designFont(QStringLiteral("Courier New"), 9.75));
    txtErr_ = box("txtErr", true);
    label1_ = label("Label1",
                    QStringLiteral("Unformatted SQL string (e.g. one long string without carriage "
                                   "returns):"));
    label2_ = label("Label2", QStringLiteral("Formatted SQL string:"));
    label3_ = label("Label3", QStringLiteral("Error message:"));
    cmdAll_ = button("cmdAll", QStringLiteral("&Paste, Format, Copy"));
    cmdCopy_ = button("cmdCopy", QStringLiteral("&Copy"));
    cmdPaste_ = button("cmdPaste", QStringLiteral("Pa&ste"));
    cmdHelp_ = button("cmdHelp", QStringLiteral("&Help"));
    cmdExit_ = button("cmdExit", QStringLiteral("&E&xit"));

    // Alt+F and Alt+H belong to the File and Help menus; shared with the
    // buttons, each press would only move the focus between the two. The
    // same commands stay one letter further: Alt+F F and Alt+H H.
    cmdFormat_->setShortcut(QKeySequence());
    cmdHelp_->setShortcut(QKeySequence());
    // "&E&xit" marks two access keys; the caption's first one is Alt+E.
    auto *exitX = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_X), this);
    connect(exitX, &QShortcut::activated, cmdExit_, &QPushButton::click);

    // The controls follow every change of the client area's size.
    client->installEventFilter(this);

    QWidget *order[] = {cmdFormat_, txtIn_,    txtOut_,  txtErr_, cmdAll_,
                        cmdCopy_,   cmdPaste_, cmdHelp_, cmdExit_};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void MainWindow::buildMenus() {
    const auto command = [this](QMenu *menu, const char *name, const QString &caption) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    const auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->menuAction()->setObjectName(QStringLiteral("mnuFileMenu"));
    QAction *open = command(file, "mnuOpen", QStringLiteral("&Open..."));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction *saveAs = command(file, "mnuSaveAs", QStringLiteral("Save formatted &as..."));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    separator(file, "mnuHypFiles");
    QAction *paste = command(file, "mnuPaste", QStringLiteral("Pa&ste"));
    QAction *format = command(file, "mnuFormat", QStringLiteral("&Format"));
    QAction *all = command(file, "mnuAll", QStringLiteral("&Paste, Format, Copy"));
    QAction *copy = command(file, "mnuCopy", QStringLiteral("&Copy"));
    separator(file, "mnuHyp");
    QAction *exit = command(file, "mnuExit", QStringLiteral("E&xit"));

    QAction *demo = menuBar()->addAction(QStringLiteral("&Demo"));
    demo->setObjectName(QStringLiteral("mnuDemo"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    help->menuAction()->setObjectName(QStringLiteral("mnuHelpMenu"));
    QAction *howTo = command(help, "mnuHowToUse", QStringLiteral("&How to use Orvalt"));
    separator(help, "mnuHyp1");
    QAction *about = command(help, "mnuAbout", QStringLiteral("A&bout Orvalt"));

    // A menu command that duplicates a button presses that button, so it
    // does nothing while the button is disabled.
    connect(paste, &QAction::triggered, cmdPaste_, &QPushButton::click);
    connect(format, &QAction::triggered, cmdFormat_, &QPushButton::click);
    connect(all, &QAction::triggered, cmdAll_, &QPushButton::click);
    connect(copy, &QAction::triggered, cmdCopy_, &QPushButton::click);
    connect(exit, &QAction::triggered, cmdExit_, &QPushButton::click);
    connect(howTo, &QAction::triggered, cmdHelp_, &QPushButton::click);
    connect(open, &QAction::triggered, this, &MainWindow::chooseFileToOpen);
    connect(saveAs, &QAction::triggered, this, &MainWindow::chooseFileToSave);
    connect(demo, &QAction::triggered, this, [this] {
        if (ctx_.windows) ctx_.windows->showDemo(this);
    });
    connect(about, &QAction::triggered, this, [this] {
        if (ctx_.windows) ctx_.windows->showAbout(this);
    });
}

void MainWindow::connectCommands() {
    connect(cmdPaste_, &QPushButton::clicked, this, &MainWindow::Paste);
    connect(cmdFormat_, &QPushButton::clicked, this, &MainWindow::FormatInput);
    connect(cmdCopy_, &QPushButton::clicked, this, &MainWindow::Copy);
    connect(cmdAll_, &QPushButton::clicked, this, &MainWindow::pasteFormatCopy);
    connect(cmdHelp_, &QPushButton::clicked, this, [this] {
        if (ctx_.windows) ctx_.windows->showHelp(this, 1);
    });
    connect(cmdExit_, &QPushButton::clicked, this, &QWidget::close);
}

QString MainWindow::boxText(const QPlainTextEdit *box, const QString &crLf) {
    // The raw text, not toPlainText(), which would turn no-break spaces
    // into plain ones; blocks are separated by U+2029 there.
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, crLf);
    return text;
}

void MainWindow::showMessage(const QString &text, const QString &title, Icon icon) {
    // A message box waits for the user, so it gets the normal pointer even
    // while the rest of the program shows the hourglass.
    OverrideCursor pointer(Qt::ArrowCursor);
    ctx_.messages.show(this, text, title, Buttons::kOk, icon);
}

bool MainWindow::FormatInput() {
    bool formatted = false;
    {
        BusyState busy({cmdFormat_, cmdAll_, cmdCopy_, cmdPaste_});
        FormatRequest request(boxText(txtIn_, ctx_.values.CrLf));
        // Let the disabled buttons and the hourglass be drawn.
        QCoreApplication::processEvents();
        if (request.isTooLong()) {
            const QString message = tooLongMessage(ctx_.values.CrLf);
            showMessage(message, tooLongTitle(), Icon::kExclamation);
            txtErr_->setPlainText(message);
        } else if (!request.isEmpty()) {
            if (const auto problem = formatter_.bind()) {
                showMessage(QStringLiteral("The formatting library could not be loaded, so the "
                                           "statement was not formatted.") +
                                ctx_.values.CrLf + ctx_.values.CrLf + QStringLiteral("File: ") +
                                QDir::toNativeSeparators(problem->file) + ctx_.values.CrLf +
                                QStringLiteral("Reason: ") + problem->reason,
                            QStringLiteral("Formatting library not available"), Icon::kExclamation);
            } else {
                const FormatResult result = request.run(formatter_);
                txtOut_->setPlainText(result.text);
                txtErr_->setPlainText(result.error);
                formatted = true;
            }
        }
    }
    txtOut_->setFocus(Qt::OtherFocusReason);
    return formatted;
}

void MainWindow::Paste() {
    txtIn_->setPlainText(ctx_.clipboard.text());
}

void MainWindow::Copy() {
    ctx_.clipboard.clear();
    ctx_.clipboard.setText(boxText(txtOut_, ctx_.values.CrLf));
}

void MainWindow::pasteFormatCopy() {
    Paste();
    // Only a statement the library was given has an output of its own. For
    // any other the clipboard keeps what the user copied, and the output box
    // no longer shows the previous statement's result as if it were this one's.
    if (FormatInput())
        Copy();
    else
        txtOut_->clear();
}

bool MainWindow::openFile(const QString &path) {
    const LoadedStatement loaded = loadStatementFile(path, ctx_.values.CrLf);
    lastFolder_ = QFileInfo(path).absolutePath();
    if (loaded.problem == FileProblem::kTooLong) {
        // The limit's own message, as Format gives it; the box keeps its text.
        const QString message = tooLongMessage(ctx_.values.CrLf);
        showMessage(message, tooLongTitle(), Icon::kExclamation);
        txtErr_->setPlainText(message);
        return false;
    }
    if (loaded.problem != FileProblem::kNone) {
        showMessage(openProblemText(path, loaded), openProblemTitle(), Icon::kExclamation);
        return false;
    }
    txtIn_->setPlainText(loaded.text);
    return true;
}

bool MainWindow::saveFormattedAs(const QString &path) {
    lastFolder_ = QFileInfo(path).absolutePath();
    const auto failure =
        saveStatementFile(path, boxText(txtOut_, ctx_.values.CrLf), ctx_.values.CrLf);
    if (failure)
        showMessage(saveProblemText(path, *failure), saveProblemTitle(), Icon::kExclamation);
    return !failure;
}

void MainWindow::chooseFileToOpen() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open"), lastFolder_,
        QStringLiteral("SQL files (*.sql);;Text files (*.txt);;All files (*)"));
    if (!path.isEmpty()) openFile(path);
}

void MainWindow::chooseFileToSave() {
    QFileDialog dialog(this, QStringLiteral("Save formatted as"), lastFolder_,
                       QStringLiteral("SQL files (*.sql);;Text files (*.txt);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        saveFormattedAs(dialog.selectedFiles().front());
}

void MainWindow::placeControls() {
    const MainLayout layout(Twips(logicalDpiX(), logicalDpiY()));
    const QSize client = centralWidget()->size();
    for (QWidget *w : {static_cast<QWidget *>(cmdFormat_), static_cast<QWidget *>(txtIn_),
                       static_cast<QWidget *>(txtOut_), static_cast<QWidget *>(txtErr_),
                       static_cast<QWidget *>(label1_), static_cast<QWidget *>(label2_),
                       static_cast<QWidget *>(label3_), static_cast<QWidget *>(cmdAll_),
                       static_cast<QWidget *>(cmdCopy_), static_cast<QWidget *>(cmdPaste_),
                       static_cast<QWidget *>(cmdHelp_), static_cast<QWidget *>(cmdExit_)})
        w->setGeometry(layout.place(w->objectName(), client));
}

QSize MainWindow::clientSizeTwips() const {
    return MainLayout(Twips(logicalDpiX(), logicalDpiY())).toTwips(centralWidget()->size());
}

void MainWindow::restoreSize() {
    const auto kept = readMainWindowSize(ctx_);
    if (!kept) return;
    keptSizeTwips_ = *kept;
    const MainLayout layout(Twips(logicalDpiX(), logicalDpiY()));
    QSize client = layout.toPixels(*kept);
    // The menu bar and whatever else surrounds the client area.
    const QSize around = minimumSizeHint() - layout.designSize();
    // A size kept on a larger screen is cut to this one's free area.
    if (const QScreen *s = screen())
        client = client.boundedTo(s->availableGeometry().size() - around);
    resize(around + client);
    // Lay the window out now: it may not have been shown yet.
    QMainWindow::layout()->activate();
    centreOnScreen(this);
}

void MainWindow::closeEvent(QCloseEvent *event) {
    // A maximised or full-screen window says nothing of the size the user
    // gave it.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        const QSize now = clientSizeTwips();
        if (now != keptSizeTwips_ && writeMainWindowSize(ctx_, now)) keptSizeTwips_ = now;
    }
    QMainWindow::closeEvent(event);
}

bool MainWindow::handleFileDrop(QEvent *event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!drag->mimeData()->hasUrls()) return false;  // text: the box's own
            if (droppedStatementFile(drag->mimeData())) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            if (!drop->mimeData()->hasUrls()) return false;
            const auto path = droppedStatementFile(drop->mimeData());
            if (!path) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            openFile(*path);
            return true;
        }
        default:
            return false;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) placeControls();
    if (txtIn_ && watched == txtIn_->viewport() && handleFileDrop(event)) return true;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (isEnterKey(key) && !(key->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
            if (key->modifiers() & Qt::ControlModifier) {
                // Ctrl+Enter types the line break that Enter cannot.
                if (watched == txtIn_) txtIn_->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            cmdFormat_->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace orvalt::ui
