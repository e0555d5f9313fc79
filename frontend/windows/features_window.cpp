/*
 * Shows the welcome texts and lets the user continue, end the program, open the FAQ or ask not to
 * see the window again. The constructor decodes the texts, places the controls and wires the
 * buttons. The tick box is looked at only in done(), which calls storeNoDisplay_, either the
 * caller's function or a default that writes the setting. event() and showEvent() keep the focus
 * on Continue, so both rely on cmdContinue_ having been set by the constructor.
 */
#include "features_window.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>

#include "help_window.h"
#include "shared/app_context.h"
#include "shared/fonts.h"
#include "shared/services.h"
#include "shared/settings.h"

namespace orvalt::ui {
namespace {

// The texts were written in Windows-1252; \x92 is the typographic apostrophe.
const char kLabel3[] =
    "Orvalt is intended for software developers and DBA that use dynamic SQL in their code or "
    "have to read and analyze the SYSAUDIT records.";
// A hex escape takes in every hex digit that follows it. Here the t ends it, but before a letter
// from a to f the string would have to be split after \x92.
const char kLabel1[] =
    "Either way the statements they are dealing with are unformatted, often long and messy raw "
    "SQL strings. No carriage returns, no indents. No problem for RDBMS to parse and execute "
    "those, but quite uncomfortable for the human eye. Those strings usually require the manual "
    "formatting, which when repeated on the regular basis is annoying, time consuming, "
    "frustrating ...and can\x92t be avoided. Until now!";
const char kLabel4[] =
    "Orvalt formats those long statements with a click of a button, saving time, effort and "
    "money. It is completely independent from your development platform - whether you work in "
    "C, C++, VB, PowerBuilder, Delphi against Oracle, Sybase, Informix or other front and/or "
    "back end, it doesn\x92t matter. Just cut and paste your SQL statement and click a button and "
    "it will be instantly formatted with neat indents. Only then paste it in the RDBMS front end "
    "utility. It will report a much more descriptive error.";
const char kLabel8[] =
    "(2) ORVALT extensively uses the orvalt16.ini/orvalt32.ini files. DO NOT modify those files. "
    "This will cause the program to work improperly and will require its reinstallation.";

}  // namespace

FeaturesWindow::FeaturesWindow(AppContext &ctx, QWidget *parent,
                               std::function<void()> storeNoDisplay)
    : ModalWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx),
      storeNoDisplay_(std::move(storeNoDisplay)) {
    // An empty function selects the default, which writes NO for Display under Warning in the
    // program's ini file. The lambda may capture this because the window itself holds it.
    if (!storeNoDisplay_)
        storeNoDisplay_ = [this] {
            WriteIni(ctx_, "Warning", "Display", "NO", ctx_.values.IniFileName, 1);
        };
    setObjectName("frmInfo");
    setWindowTitle("Welcome to Orvalt");
    setBackground(this, kLightGrey);
    setFont(designFont("MS Sans Serif", 8.25));
    const Twips tw = Twips::ofScreen();

    auto frame = [&](const char *name, const QString &caption, QRect geometry) {
        auto *box = new QGroupBox(caption, this);
        box->setObjectName(name);
        box->setGeometry(geometry);
        setTextColor(box, kBlue);
        return box;
    };
    auto label = [&](QWidget *in, const char *name, const char *text, QRect geometry) {
        // Passing the bytes straight to QLabel would read them as UTF-8, where a lone 0x92 is
        // invalid and the apostrophe would be lost.
        auto *l = new QLabel(fromWindows1252(text), in);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(geometry);
        setBackground(l, kLightGrey);
    };

    QGroupBox *brief = frame("Frame3D1", "In Brief", tw.rect(120, 120, 9015, 3855));
    label(brief, "Label3", kLabel3, tw.rect(360, 240, 8415, 495));
    label(brief, "Label1", kLabel1, tw.rect(360, 840, 8415, 855));
    label(brief, "Label4", kLabel4, tw.rect(360, 1800, 8295, 1095));
    QGroupBox *warnings = frame("Warnings", "Warnings", tw.rect(120, 3960, 9015, 1320));
    label(warnings, "Label8", kLabel8, tw.rect(360, 720, 8295, 495));

    auto *cmdWhy = makeButton("cmdWhy", "&Why orvalt - FAQ");
    cmdWhy->setGeometry(tw.rect(7200, 5385, 1935, 375));
    chkDisplay_ = new QCheckBox("Do not display this form again", this);
    chkDisplay_->setObjectName("chkDisplay");
    chkDisplay_->setGeometry(tw.rect(120, 5865, 2535, 255));
    auto *cmdEnd = makeButton("cmdEnd", "&End");
    cmdEnd->setGeometry(tw.rect(4680, 5865, 2415, 375));
    cmdContinue_ = makeButton("cmdContinue", "&Continue");
    cmdContinue_->setGeometry(tw.rect(7200, 5865, 1935, 375));

    setTabOrder(chkDisplay_, cmdEnd);
    setTabOrder(cmdEnd, cmdContinue_);
    setTabOrder(cmdContinue_, cmdWhy);

    connect(cmdContinue_, &QPushButton::clicked, this, &QDialog::accept);
    // Ends the program where it stands: the closing step never runs, so a
    // tick is not stored.
    connect(cmdEnd, &QPushButton::clicked, this,
            [this] { ctx_.programEnd.endNow(ExitStatus::kSuccess); });
    // Both ways open topic 1. Without a windows service a local help window is used: the topic is
    // set first because exec() blocks until the window closes, after which the object is
    // destroyed.
    connect(cmdWhy, &QPushButton::clicked, this, [this] {
        if (ctx_.windows) {
            ctx_.windows->showHelp(this, 1);
            return;
        }
        HelpWindow help(ctx_, this);
        help.setTopic(1);
        help.exec();
    });

    setFixedSize(tw.size(9285, 6330));
    // The font calls precede the fitting below, since the space a wrapped text or the tick box
    // caption needs depends on the font.
    CheckScreenFont(ctx_, this);
    ApplyScreenFont(ctx_, this);
    fitWrappedLabels(brief);
    fitWrappedLabels(warnings);
    // The box widens when its caption needs more than the designed 2535 twips (169 pixels at 96
    // dpi) and does not shrink below that.
    chkDisplay_->resize(qMax(chkDisplay_->width(), chkDisplay_->sizeHint().width()),
                        chkDisplay_->height());
    CenterForm(this);
}

// Accepting and rejecting a QDialog both end here, so a tick counts when the window is closed from
// its title bar as well as with Continue. It is stored before the base class finishes the dialog.
void FeaturesWindow::done(int result) {
    if (chkDisplay_->isChecked()) storeNoDisplay_();
    ModalWindow::done(result);
}

bool FeaturesWindow::event(QEvent *event) {
    // Activation also happens on return from another window, such as the help, so the focus goes
    // back to Continue then too. The event is still passed on to the base class.
    if (event->type() == QEvent::WindowActivate) cmdContinue_->setFocus();
    return ModalWindow::event(event);
}

void FeaturesWindow::showEvent(QShowEvent *event) {
    ModalWindow::showEvent(event);
    cmdContinue_->setFocus();
}

}  // namespace orvalt::ui
