/*
 * Lays out a fixed-size dialog from positions in twips and joins its parts by signals: a click on
 * a caption leads to showTopic(), which loads the text box, and the Copy button leads to
 * copySelection(), which reads the selection back out. Captions and text box both start hidden.
 * The captions appear only if setTopic(1) was called before the window is shown; the box appears
 * when showTopic() is first called.
 */
#include "help_window.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "help_topics.h"
#include "shared/app_context.h"
#include "shared/fonts.h"
#include "shared/services.h"

namespace orvalt::ui {

void TopicLabel::mouseReleaseEvent(QMouseEvent *event) {
    // Qt keeps sending mouse events to the label that was pressed, even when the pointer has left
    // it. Testing the release point lets the user cancel a click by dragging off the caption.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void TopicLabel::enterEvent(QEnterEvent *event) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    QLabel::enterEvent(event);
}

void TopicLabel::leaveEvent(QEvent *event) {
    QFont f = font();
    f.setUnderline(false);
    setFont(f);
    QLabel::leaveEvent(event);
}

HelpWindow::HelpWindow(AppContext &ctx, QWidget *parent)
    : ModalWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
    setObjectName("frmH");
    setWindowTitle("Help");
    setBackground(this, kLightGrey);
    setFont(designFont("MS Sans Serif", 8.25, true));
    const Twips tw = Twips::ofScreen();

    struct Place {
        int top, width, height;
    };
    // Row i has its top at 120 + 240 * i. The widths are minimums, as the end of the constructor
    // widens a label whose caption needs more.
    static const Place kPlaces[kHelpTopicCount] = {{120, 2172, 252},  {360, 2172, 252},
                                                   {600, 2895, 255},  {840, 3375, 255},
                                                   {1080, 2172, 252}, {1320, 2172, 252}};
    for (int i = 0; i < kHelpTopicCount; ++i) {
        auto *label = new TopicLabel(helpTopicCaption(i), this);
        label->setObjectName(QString("lblTopic%1").arg(i + 1));
        label->setGeometry(tw.rect(240, kPlaces[i].top, kPlaces[i].width, kPlaces[i].height));
        setTextColor(label, kGreen);
        label->setCursor(Qt::PointingHandCursor);
        label->setFocusPolicy(Qt::NoFocus);
        label->hide();
        // The index is captured by value, because the loop variable is long gone when a click
        // arrives.
        connect(label, &TopicLabel::clicked, this, [this, i] { showTopic(i); });
        topics_.push_back(label);
    }

    cmdOK_ = makeButton("cmdOK", "O&K");
    cmdOK_->setGeometry(tw.rect(7920, 120, 1200, 330));
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    cmdCopy_ = makeButton("cmdCopy", "&Copy");
    cmdCopy_->setGeometry(tw.rect(7920, 600, 1200, 330));
    connect(cmdCopy_, &QPushButton::clicked, this, &HelpWindow::copySelection);

    txtHelp_ = new QPlainTextEdit(this);
    txtHelp_->setObjectName("txtHelp");
    txtHelp_->setGeometry(tw.rect(120, 1920, 9015, 4815));
    txtHelp_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtHelp_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtHelp_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtHelp_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackground(txtHelp_, kLightGrey);
    discardTyping(txtHelp_, [this] { copySelection(); });
    txtHelp_->hide();

    setTabOrder(txtHelp_, cmdOK_);
    setTabOrder(cmdOK_, cmdCopy_);

    // At 96 dpi a pixel is 15 twips, so 9270 by 6825 twips come to 618 by 455 pixels.
    resize(tw.size(9270, 6825));
    setFixedSize(size());

    CheckScreenFont(ctx_, this);
    // The fonts have to be settled before the loop below, since sizeHint() measures a caption in
    // the font the label has at that moment.
    ApplyScreenFont(ctx_, this);
    // The chosen font may be wider than the design's: a caption must never
    // be cut off.
    for (TopicLabel *label : topics_)
        label->resize(qMax(label->width(), label->sizeHint().width()), label->height());
    CenterForm(this);
    cmdOK_->setFocus();
}

void HelpWindow::showEvent(QShowEvent *event) {
    ModalWindow::showEvent(event);
    if (topic_ == 1)
        for (TopicLabel *label : topics_) label->show();
}

void HelpWindow::showTopic(int index) {
    txtHelp_->show();
    txtHelp_->setPlainText(helpTopicText(index, ctx_.values.CrLf));
    txtHelp_->moveCursor(QTextCursor::Start);
    txtHelp_->verticalScrollBar()->setValue(0);
}

void HelpWindow::copySelection() {
    // True until showTopic() has shown the box, so Copy leaves the clipboard as it was while no
    // topic is open.
    if (txtHelp_->isHidden()) return;
    QString selected = txtHelp_->textCursor().selectedText();
    if (selected.isEmpty()) return;
    // The box keeps paragraphs apart with U+2029; the clipboard gets the
    // program's own line break.
    selected.replace(QChar::ParagraphSeparator, ctx_.values.CrLf);
    selected.replace(QChar::LineSeparator, ctx_.values.CrLf);
    ctx_.clipboard.clear();
    ctx_.clipboard.setText(selected);
}

}  // namespace orvalt::ui
