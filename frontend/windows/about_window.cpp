/*
 * Builds the about box in two stages: layoutAbout computes every rectangle from font metrics and
 * the picture's size, and the constructor then applies the results to the widgets. The layout
 * function touches no widget, so it can run on its own with chosen metrics. The constructor must
 * settle the font, picture and texts before it calls the layout, because the sizes derive from
 * them. The result stays in layout_ in fractional pixels, while the widgets get rounded ones.
 */
#include "about_window.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include "shared/app_context.h"
#include "shared/fonts.h"

namespace orvalt::ui {
namespace {

// The size the image keeps when its picture cannot be had: that of the
// program's icon, so that the rest of the box does not move.
constexpr QSize kIconSize{32, 32};

// "orvalt16.ico" in the program's directory, as in the build tree; an
// installed program has it in its data folder instead, since icons do not
// belong among programs.
QString programIconFile() {
    const QString beside = AppDir() + QStringLiteral("orvalt16.ico");
    if (QFileInfo::exists(beside)) return beside;
    return AppDir() + QStringLiteral(ORVALT_DATA_FROM_BIN "/orvalt16.ico");
}

// Position and size are rounded separately, so equal sizes stay equal wherever they lie. The right
// edge may differ from the rounded one: x 10.4 with width 20.3 gives 10 and 20, ending at 30,
// though 30.7 would round to 31.
QRect snapped(const QRectF &r) {
    return QRect(qRound(r.x()), qRound(r.y()), qRound(r.width()), qRound(r.height()));
}

}  // namespace

QStringList aboutSystemLines(const SystemFacts &facts) {
    return {facts.enhancedMode ? "386 Enhanced Mode" : "Standard Mode",
            "Free Memory: " + QString::number(facts.freeBytes / 1024) + " KB",
            QString("Math Co-processor: ") + (facts.coprocessor ? "Present" : "None")};
}

AboutLayout layoutAbout(const QFontMetricsF &fm, QSizeF icon, qreal okHeight,
                        const QString &version, const QStringList &systemLines) {
    const auto tw = [&](const QString &s) { return fm.horizontalAdvance(s); };
    const qreal th = fm.height();  // every text is one line high
    // The spaces are measured along with the texts to leave some slack at the right of each label.
    const QString four(4, ' '), six(6, ' ');
    AboutLayout l;

    // With a 32 pixel icon the left margin is 22.4 and the title starts at 76.8, which leaves the
    // same 22.4 between icon and title.
    l.icon = QRectF(0.7 * icon.width(), th, icon.width(), icon.height());
    l.title = QRectF(l.icon.left() + 1.7 * icon.width(), l.icon.top(), tw(kAboutTitle + six), th);
    const qreal okWidth = tw("OK    OK");
    l.ok = QRectF(l.title.right() + 0.2 * okWidth, l.icon.top(), okWidth, okHeight);
    l.version = QRectF(l.title.left(), l.title.bottom(), tw(version + four), th);
    // The line lies 0.2 of a line height below the version text, and the system lines start
    // another 0.2 below it. With a height of 13 the version is at 26, the separator at 41.6 and
    // the first system line at 44.2.
    const qreal y = l.version.top() + 1.2 * l.version.height();
    l.separator = QLineF(l.title.left(), y, l.title.right(), y);

    qreal top = y + 0.2 * l.version.height();
    for (int i = 0; i < 3; ++i) {
        // value() gives an empty string past the end of the list, so a short list still yields
        // three places.
        const QString caption = systemLines.value(i);
        l.lines[i] = QRectF(l.title.left(), top, tw(caption + six), l.version.height());
        top += l.lines[i].height();
    }
    // The client area ends one line height below the last system line.
    l.client = QSizeF(l.ok.right() + l.icon.left(), l.lines[2].top() + 2 * l.lines[2].height());
    return l;
}

AboutWindow::AboutWindow(AppContext &ctx, QWidget *parent, const QString &iconFile)
    : ModalWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmAbout");
    setBackground(this, kWhite);
    setFont(designFont("MS Sans Serif", 8.25));

    auto *imgIco = new QLabel(this);
    imgIco->setObjectName("imgIco");
    imgIco->setProperty(kNoFontProperty, true);
    auto *lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    auto *cmdOK = makeButton("cmdOK", "OK");
    QFont okFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    okFont.setPointSizeF(9.75);
    cmdOK->setFont(okFont);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    auto *lblVer = new QLabel(this);
    lblVer->setObjectName("lblVer");
    auto *line2 = new QFrame(this);
    line2->setObjectName("Line2");
    line2->setFrameShape(QFrame::HLine);
    line2->setFrameShadow(QFrame::Plain);
    setTextColor(line2, Qt::black);
    QLabel *lblMode[3];
    for (int i = 0; i < 3; ++i) {
        lblMode[i] = new QLabel(this);
        lblMode[i]->setObjectName(QString("lblMode%1").arg(i));
    }

    // The font calls come before font() is measured below; a font changed after that would no
    // longer match the layout.
    CheckScreenFont(ctx, this);
    ApplyScreenFont(ctx, this);
    CenterForm(this);

    const QString file = iconFile.isEmpty() ? programIconFile() : iconFile;
    const QImage picture = QImageReader(file).read();
    QSizeF iconSize = kIconSize;
    // An unreadable picture is null: the label stays empty and kIconSize stands in for the layout.
    if (!picture.isNull()) {
        imgIco->setPixmap(QPixmap::fromImage(picture));
        iconSize = picture.size();
    }

    const QString version = ctx.values.VersionText;
    const QStringList system = aboutSystemLines(systemInfo(ctx).read());
    // The button's height of 330 twips is 22 pixels at 96 dpi.
    layout_ =
        layoutAbout(QFontMetricsF(font()), iconSize, Twips::ofScreen().pxF(330), version, system);

    imgIco->setGeometry(snapped(layout_.icon));
    lblTitle->setText(kAboutTitle);
    lblTitle->setGeometry(snapped(layout_.title));
    setWindowTitle("About 16 bit Orvalt");
    cmdOK->setGeometry(snapped(layout_.ok));
    lblVer->setText(version);
    lblVer->setGeometry(snapped(layout_.version));
    const QLineF &sep = layout_.separator;
    line2->setGeometry(qRound(sep.x1()), qRound(sep.y1()), qRound(sep.dx()), 1);
    for (int i = 0; i < 3; ++i) {
        lblMode[i]->setText(system[i]);
        lblMode[i]->setGeometry(snapped(layout_.lines[i]));
    }

    setFixedSize(layout_.client.toSize());
    centreOnScreen(this);
    cmdOK->setFocus();
}

void AboutWindow::showEvent(QShowEvent *event) {
    ModalWindow::showEvent(event);
    // The frame is known only now; centre the box for its outer size.
    centreOnScreen(this);
}

}  // namespace orvalt::ui
