/*
 * Lets the user pick a sample statement and copies its raw text to the clipboard. The constructor
 * loads the samples, builds the controls at fixed places given in twips, and fills the list with
 * titles in sample order, so a list row is also an index into samples_. Each change of row goes
 * through select(), which updates the title box and currentText_; ok() copies currentText_ and
 * closes the window. Cancel leaves the clipboard alone.
 */
#include "demo_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "shared/app_context.h"
#include "shared/fonts.h"
#include "shared/services.h"

namespace orvalt::ui {

// ctx is kept by reference and used again in ok(), so it must outlive the window.
DemoWindow::DemoWindow(AppContext &ctx, QWidget *parent)
    : ModalWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx),
      samples_(demoSamples()) {
    setObjectName("frmDemo");
    setWindowTitle("Demo");
    setBackground(this, kLightGrey);
    // The demo keeps its design font: it does not take the program's choice.
    setFont(designFont("MS Sans Serif", 8.25, true));
    const Twips tw = Twips::ofScreen();

    auto label = [&](const char *name, const QString &text, QRect geometry, QColor color) {
        auto *l = new QLabel(text, this);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setGeometry(geometry);
        setTextColor(l, color);
        return l;
    };
    label("Label1",
          "Select the SQL statement from the list and click the OK button. The sample SQL will "
          "be copied to the Clipboard.",
          tw.rect(480, 120, 4335, 495), Qt::black);

    txtSQL_ = new QLineEdit(this);
    txtSQL_->setObjectName("txtSQL");
    txtSQL_->setGeometry(tw.rect(480, 840, 4335, 285));
    setBackground(txtSQL_, kLightGrey);
    discardTyping(txtSQL_);

    lstSQL_ = new QListWidget(this);
    lstSQL_->setObjectName("lstSQL");
    lstSQL_->setGeometry(tw.rect(480, 1200, 4335, 1785));
    lstSQL_->setSelectionMode(QAbstractItemView::SingleSelection);
    setBackground(lstSQL_, kLightGrey);

    auto *cmdCancel = makeButton("cmdCancel", "&Cancel");
    cmdCancel->setGeometry(tw.rect(2160, 3240, 1200, 330));
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *cmdOK = makeButton("cmdOK", "O&K");
    cmdOK->setGeometry(tw.rect(3600, 3240, 1200, 330));
    connect(cmdOK, &QPushButton::clicked, this, &DemoWindow::ok);

    label("Label2",
          "When back in the main window click the Paste button and then the Format button (or "
          "simply Paste, Format, Copy button).",
          tw.rect(480, 3720, 4455, 495), kBlue);
    label("Label3",
          "Then edit SQL in the top text box, e.g. remove/add important commas, quotes, spaces, "
          "and then click the Format button.",
          tw.rect(480, 4320, 4455, 495), kBlue);
    label("Label4", "View the modified formatted SQL in the output text box.",
          tw.rect(480, 4920, 4455, 375), kBlue);

    // Tab goes from Cancel to OK, the list and the title box, which differs from the order in
    // which the controls were created.
    setTabOrder(cmdCancel, cmdOK);
    setTabOrder(cmdOK, lstSQL_);
    setTabOrder(lstSQL_, txtSQL_);

    // The user may resize the frame; the controls keep their places.
    resize(tw.size(5265, 5370));
    fitWrappedLabels(this);
    CenterForm(this);

    // The connection has to be in place before the first row is chosen: setCurrentRow(0) then runs
    // select(), so OK has a statement to copy even if the user never touches the list.
    connect(lstSQL_, &QListWidget::currentRowChanged, this, &DemoWindow::select);
    for (const DemoSample &sample : samples_) lstSQL_->addItem(sample.title);
    lstSQL_->setCurrentRow(0);
    cmdCancel->setFocus();
}

// The list reports row -1 when nothing is current; the previous choice then stays in force.
void DemoWindow::select(int row) {
    if (row < 0 || row >= samples_.size()) return;
    txtSQL_->setText(lstSQL_->item(row)->text());
    // setText leaves the cursor at the end, which would scroll a long title out of view at its
    // start.
    txtSQL_->setCursorPosition(0);
    currentText_ = samples_[row].text;
}

void DemoWindow::ok() {
    ctx_.clipboard.clear();
    // The text comes from currentText_ because txtSQL_ shows just the title.
    ctx_.clipboard.setText(currentText_);
    accept();
}

}  // namespace orvalt::ui
