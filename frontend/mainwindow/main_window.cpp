#include "main_window.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextDocument>
#include <initializer_list>
#include <vector>

#include "app_context.h"
#include "design.h"
#include "format_request.h"
#include "formatter_library.h"
#include "program_icon.h"
#include "services.h"
#include "twips.h"
#include "wait_cursor.h"

namespace orvalt::ui {

namespace {

struct TwipsRect {
    int left, top, width, height;
};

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
    // Fixed border: the window is exactly its menu bar and client area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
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
    const Twips tw(logicalDpiX(), logicalDpiY());
    client->setFixedSize(tw.size(kClientWidthTwips, kClientHeightTwips));
    setCentralWidget(client);

    const auto place = [&](QWidget *w, const char *name, TwipsRect r) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(tw.rect(r.left, r.top, r.width, r.height));
        w->setFont(sansSerif());
    };
    const auto button = [&](const char *name, const QString &caption, TwipsRect r) {
        auto *b = new QPushButton(caption, client);
        place(b, name, r);
        // Enter presses whichever button has the focus, as Space does.
        b->setAutoDefault(true);
        return b;
    };
    const auto box = [&](const char *name, TwipsRect r, bool outputOnly) {
        auto *t = new QPlainTextEdit(client);
        place(t, name, r);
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
    const auto label = [&](const char *name, const QString &caption, TwipsRect r) {
        auto *l = new QLabel(caption, client);
        place(l, name, r);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };

    cmdFormat_ = new QPushButton(QStringLiteral("&Format"), client);
    place(cmdFormat_, "cmdFormat", {5520, 5520, 1695, 330});
    cmdFormat_->setDefault(true);
    txtIn_ = box("txtIn", {240, 480, 8775, 1455}, false);
    txtOut_ = box("txtOut", {240, 2400, 8775, 2535}, true);
    txtOut_->setFont(designFont(QStringLiteral("Courier New"), 9.75));
    txtErr_ = box("txtErr", {240, 5400, 5175, 975}, true);
    label1_ = label("Label1",
                    QStringLiteral("Unformatted SQL string (e.g. one long string without carriage "
                                   "returns):"),
                    {240, 120, 8655, 255});
    label2_ = label("Label2", QStringLiteral("Formatted SQL string:"), {240, 2040, 7695, 255});
    label3_ = label("Label3", QStringLiteral("Error message:"), {240, 5040, 4935, 255});
    cmdAll_ = button("cmdAll", QStringLiteral("&Paste, Format, Copy"), {7320, 5040, 1695, 330});
    cmdCopy_ = button("cmdCopy", QStringLiteral("&Copy"), {5520, 6000, 1695, 330});
    cmdPaste_ = button("cmdPaste", QStringLiteral("Pa&ste"), {5520, 5040, 1695, 330});
    cmdHelp_ = button("cmdHelp", QStringLiteral("&Help"), {7320, 5520, 1695, 330});
    cmdExit_ = button("cmdExit", QStringLiteral("&E&xit"), {7320, 6000, 1695, 330});

    // Alt+F and Alt+H belong to the File and Help menus; shared with the
    // buttons, each press would only move the focus between the two. The
    // same commands stay one letter further: Alt+F F and Alt+H H.
    cmdFormat_->setShortcut(QKeySequence());
    cmdHelp_->setShortcut(QKeySequence());
    // "&E&xit" marks two access keys; the caption's first one is Alt+E.
    auto *exitX = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_X), this);
    connect(exitX, &QShortcut::activated, cmdExit_, &QPushButton::click);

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
    connect(cmdAll_, &QPushButton::clicked, this, &MainWindow::PasteFormatCopy);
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
    ctx_.messages.show(this, text, title, Buttons::Ok, icon);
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
            showMessage(message, tooLongTitle(), Icon::Exclamation);
            txtErr_->setPlainText(message);
        } else if (!request.isEmpty()) {
            if (const auto problem = formatter_.bind()) {
                showMessage(QStringLiteral("The formatting library could not be loaded, so the "
                                           "statement was not formatted.") +
                                ctx_.values.CrLf + ctx_.values.CrLf + QStringLiteral("File: ") +
                                QDir::toNativeSeparators(problem->file) + ctx_.values.CrLf +
                                QStringLiteral("Reason: ") + problem->reason,
                            QStringLiteral("Formatting library not available"), Icon::Exclamation);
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

void MainWindow::PasteFormatCopy() {
    Paste();
    // Only a statement the library was given has an output of its own. For
    // any other the clipboard keeps what the user copied, and the output box
    // no longer shows the previous statement's result as if it were this one's.
    if (FormatInput())
        Copy();
    else
        txtOut_->clear();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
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
