/*
 * Builds a frameless window whose layout is computed from its own size and from font measurements.
 * The constructor runs load(), which works from the outside in: panels, the height of the Go
 * button, the taglines, then the picture in the space between them. The title and version come
 * after that, because they depend on where the drawn sample ends. The painting and the layout use
 * the same grid and line height, so they agree as long as both are given the picture's size and
 * font. Go, or a click on the title panel, accepts the dialog.
 */
#include "intro_window.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <exception>

#include "shared/app_context.h"
#include "shared/errors.h"
#include "shared/fonts.h"
#include "shared/settings.h"

namespace orvalt::ui {
namespace {

constexpr int kKeywordUnits = 1;  // the key-word column, in horizontal units
constexpr int kSubSelectUnits = 19;

QLabel *fittedLabel(QWidget *parent, const char *name, const QString &text, qreal points,
                    bool bold = false) {
    auto *label = new QLabel(text, parent);
    if (name) label->setObjectName(name);
    label->setFont(designFont("MS Sans Serif", points, bold));
    setBackground(label, kLightGrey);
    // The label takes its size only after the font is set, because load() places later controls by
    // the measured width and height of earlier ones.
    label->adjustSize();
    return label;
}

QFrame *panel(QWidget *parent, const char *name, QFrame::Shape shape, QFrame::Shadow shadow) {
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(shape);
    frame->setFrameShadow(shadow);
    frame->setLineWidth(shape == QFrame::Panel ? 2 : 1);
    setBackground(frame, kLightGrey);
    return frame;
}

}  // namespace

QString introVersionText(const QString &value) {
    // An empty value gives "Version 1.0", and "2.3" gives "Version 2.3".
    return "Version " + (value.isEmpty() ? QStringLiteral("1.0") : value);
}

QString introVersionLine(const QString &value) {
    return introVersionText(value) + " " + " (16-bit)";
}

QVector<SampleRun> sampleRuns(QSizeF area, const QFont &font) {
    const QFontMetricsF fm(font);
    const qreal ux = area.width() / 32, uy = area.height() / 32;
    const auto after = [&](qreal from, const QString &word) {
        // Rounds the end of a word up to the next grid column. With an area 640 wide a column is
        // 20; a word of width 55 that starts at 20 ends at 75, and 75 / 20 = 3.75 goes up to 4, so
        // the next text starts at 80.
        return std::ceil((from + fm.horizontalAdvance(word)) / ux) * ux;
    };
    const qreal kw = kKeywordUnits * ux;
    // The larger of the two ends is taken so that the texts after "Select" and "where" start in
    // the same column.
    const qreal sel = qMax(after(kw, "Select "), after(kw, "where "));
    const qreal from = after(kw, "from ");
    const qreal sub = kSubSelectUnits * ux;
    const qreal top = kKeywordUnits * uy, step = fm.height();
    const QColor grey = kLightGrey, blue = kBlue;

    struct Piece {
        int line;
        qreal x;
        const char *text;
    };
    const Piece pieces[] = {
        {1, kw, "Select "},
        {1, sel, "t1.field1, t2.field2"},
        {2, sel, "t1.field3,t2.field4"},
        {3, kw, "from "},
        {3, from, "table1 t1,"},
        {4, from, "table2 t2"},
        {5, kw, "where "},
        {5, sel, "t1.key1=t2.key2"},
        {6, sel, "and t1.field1 = "},
        {6, sub, "(select max(t3.field3)"},
        {7, sub, "from table3 t3"},
        {8, sub, "where t3.field4=1"},
        {9, sel, "or t2.field2 < 'Oct 15, 1997' "},
        {10, kw, "order by 1,2 "},
        {12, kw, "Cut... Paste... Click... Done..."},
    };
    QVector<SampleRun> runs;
    for (const Piece &p : pieces)
        runs.push_back({p.line, QPointF(p.x, top + (p.line - 1) * step),
                        QString::fromLatin1(p.text), p.line == 12 ? blue : grey});
    return runs;
}

qreal sampleBottom(QSizeF area, const QFont &font) {
    // The 12 is the highest line number in sampleRuns() and has to grow with it. With a height of
    // 480 and a line height of 20 the last row ends at 15 + 12 * 20 = 255.
    return kKeywordUnits * area.height() / 32 + 12 * QFontMetricsF(font).height();
}

SamplePicture::SamplePicture(AppContext &ctx, QWidget *parent) : QWidget(parent), ctx_(ctx) {
    setObjectName("pctPicture");
    setBackground(this, kLightYellow);
    setFont(designFont("MS Sans Serif", 12));
}

void SamplePicture::paintEvent(QPaintEvent *) {
    try {
        QPainter painter(this);
        painter.setFont(font());
        const qreal ascent = QFontMetricsF(font()).ascent();
        for (const SampleRun &run : sampleRuns(size(), font())) {
            painter.setPen(run.color);
            // drawText() takes the baseline, while a run holds its top left corner, so the ascent
            // is added.
            painter.drawText(run.topLeft + QPointF(0, ascent), run.text);
        }
    } catch (const std::exception &) {
        ReportFatalError(ctx_, "DrawPicture");
    }
}

IntroWindow::IntroWindow(AppContext &ctx, QWidget *parent)
    : ModalWindow(parent, Qt::Dialog | Qt::FramelessWindowHint), ctx_(ctx) {
    try {
        load();
    } catch (const std::exception &) {
        ReportFatalError(ctx_, "FormMoreLoad");
    }
}

void IntroWindow::load() {
    setObjectName("frmMore");
    const Twips tw = Twips::ofScreen();

    // Grey, fixed size, centred on the whole screen. The window
    // has no frame of its own; its thin border is painted one pixel wide.
    setBackground(this, kLightGrey);
    const QSize outer = tw.size(9216, 6912);
    setFixedSize(outer);
    centreOnScreen(this);
    const QRect client(1, 1, outer.width() - 2, outer.height() - 2);

    // The raised outer panel fills the window; the blue frame sits inside it.
    QFrame *sspOuter = panel(this, "sspOuter", QFrame::Panel, QFrame::Raised);
    sspOuter->setGeometry(client);
    QFrame *ssfOuter = panel(sspOuter, "ssfOuter", QFrame::Box, QFrame::Sunken);
    setTextColor(ssfOuter, kBlue);
    // The margins are shares of the client area: a width of 612 gives a left margin of 36.72,
    // placed at 37, and a frame 539 wide.
    const qreal frameLeft = 0.06 * client.width(), frameTop = 0.07 * client.height();
    ssfOuter->setGeometry(qRound(frameLeft), qRound(frameTop),
                          qRound(client.width() - 2 * frameLeft),
                          qRound(client.height() - 2 * frameTop));
    const QSize frame = ssfOuter->size();

    // Go, the default button; placed once the picture has its size.
    cmdGo_ = new QPushButton("Go", ssfOuter);
    cmdGo_->setObjectName("cmdGo");
    cmdGo_->setFont(designFont("MS Sans Serif", 8.25));
    const QSize go = tw.size(1200, 330);
    // Go's top is fixed early because the picture's height is derived from it. With a frame 400
    // high and a button 22 high it is 400 - 12 - 22 = 366, and the picture then ends near 0.97 *
    // 366 = 355.
    const int goTop = qRound(frame.height() - 0.03 * frame.height() - go.height());
    cmdGo_->resize(go);
    cmdGo_->setDefault(true);
    setDefaultButton(cmdGo_);
    connect(cmdGo_, &QPushButton::clicked, this, &QDialog::accept);

    // The taglines.
    QLabel *tagline = fittedLabel(ssfOuter, "lblTagline",
                                  "A debugging tool for dynamic (run-time) SQL statements.", 12);
    tagline->move(qRound(frameLeft / 3), qRound(frameTop / 3));
    QLabel *lblDevelopers =
        fittedLabel(ssfOuter, "lblDevelopers", "Format your SQL with a click of a button...", 12);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free one. The
    // same holds for right() below.
    lblDevelopers->move(tagline->x(), tagline->geometry().bottom() + 1);

    // The version, published for the about box.
    const QString value = ReadIni(ctx_, "Registration", "Version", "", ctx_.values.IniFileName, 1);
    ctx_.values.VersionText = introVersionText(value);

    // The picture spans the frame below the taglines; it draws
    // itself whenever it is painted.
    auto *pctPicture = new SamplePicture(ctx_, ssfOuter);
    const int pictureLeft = tagline->x();
    const int pictureTop = lblDevelopers->geometry().bottom() + 1 + tagline->y() / 2;
    pctPicture->setGeometry(pictureLeft, pictureTop, qRound(0.97 * frame.width() - pictureLeft),
                            qRound(0.97 * goTop - pictureTop));

    // The title panel, a badge across the frame's left edge,
    // below the drawing's last line so that it hides none of it.
    QFrame *sspTitle = panel(sspOuter, "sspTitle", QFrame::Panel, QFrame::Raised);
    QLabel *lblTitle = fittedLabel(sspTitle, "lblTitle", "Orvalt.", 12, true);
    const int half = lblTitle->height() / 2;
    lblTitle->move(half, half);
    QLabel *lblSubTitle = fittedLabel(
        sspTitle, "lblSubTitle", "Finding a missing comma in a two page select in 10 sec...", 9.75);
    lblSubTitle->move(lblTitle->x(), lblTitle->geometry().bottom() + 1);
    QLabel *wider = lblSubTitle->width() > lblTitle->width() ? lblSubTitle : lblTitle;
    auto *line1 = new QFrame(sspTitle);
    line1->setObjectName("Line1");
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    line1->setGeometry(lblSubTitle->x(), lblSubTitle->y() - 1,
                       wider->geometry().right() + 1 - lblSubTitle->x(), 2);
    // The title's top offset serves as margin above and below: labels 20 and 16 high with an
    // offset of 10 give 56.
    const int titleHeight = lblTitle->height() + lblSubTitle->height() + 2 * lblTitle->y();
    const int drawingEnd = pictureTop + qCeil(sampleBottom(pctPicture->size(), pctPicture->font()));
    const int titleTopInFrame = drawingEnd + half / 2;
    // The panel is a child of sspOuter, while its top was worked out inside ssfOuter, so the
    // frame's own y is added. At half of frameLeft it starts outside the frame and reaches across
    // its edge.
    sspTitle->setGeometry(qRound(frameLeft / 2), ssfOuter->y() + titleTopInFrame,
                          wider->width() + 2 * wider->x(), titleHeight);
    sspTitle->raise();

    // The version line under the title panel.
    QLabel *lblVersion = fittedLabel(ssfOuter, "lblVersion", introVersionLine(value), 12);
    // A fifth of the panel's height is left as a gap. The label is a child of ssfOuter, so no
    // offset is added here.
    lblVersion->move(tagline->x(), qRound(titleTopInFrame + 1.2 * titleHeight));

    // Go at the picture's right edge, with the focus.
    cmdGo_->move(pctPicture->geometry().right() + 1 - go.width(), goTop);
    cmdGo_->raise();
    cmdGo_->setFocus();

    for (QWidget *w : {static_cast<QWidget *>(sspTitle), static_cast<QWidget *>(lblTitle),
                       static_cast<QWidget *>(lblSubTitle)})
        w->installEventFilter(this);
}

bool IntroWindow::eventFilter(QObject *watched, QEvent *event) {
    // A click: the button goes up over the control it went down on.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = static_cast<QWidget *>(watched);
        if (mouse->button() == Qt::LeftButton &&
            widget->rect().contains(mouse->position().toPoint())) {
            cmdGo_->click();
            // Stops the event here. Passed on, a release over a label could travel up to sspTitle,
            // which has the same filter, and click Go a second time.
            return true;
        }
    }
    return ModalWindow::eventFilter(watched, event);
}

void IntroWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle, hence the -
    // 1. The border stays visible because load() insets the outer panel by one pixel on each side.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace orvalt::ui
