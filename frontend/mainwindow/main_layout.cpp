#include "main_layout.h"

#include <QRegularExpression>
#include <algorithm>

#include "shared/app_context.h"
#include "shared/settings.h"

namespace orvalt::ui {

namespace {

// Which part of the height the window gains a control moves down by, or
// grows by.
enum class Gain { None, Input, Output, All };

struct Design {
    const char *name;
    int left, top, width, height;
    Gain down;    // moves down by
    bool right;   // keeps its distance to the right edge
    bool wider;   // takes the width the window gains
    Gain taller;  // grows by
};

// Above the input box nothing moves; the output box and its label follow
// the input box down; the error box, its label and the buttons keep their
// distance to the bottom, the buttons to the right edge too.
constexpr Design kDesign[] = {
    {"Label1", 240, 120, 8655, 255, Gain::None, false, true, Gain::None},
    {"txtIn", 240, 480, 8775, 1455, Gain::None, false, true, Gain::Input},
    {"Label2", 240, 2040, 7695, 255, Gain::Input, false, true, Gain::None},
    {"txtOut", 240, 2400, 8775, 2535, Gain::Input, false, true, Gain::Output},
    {"Label3", 240, 5040, 4935, 255, Gain::All, false, false, Gain::None},
    {"txtErr", 240, 5400, 5175, 975, Gain::All, false, true, Gain::None},
    {"cmdPaste", 5520, 5040, 1695, 330, Gain::All, true, false, Gain::None},
    {"cmdFormat", 5520, 5520, 1695, 330, Gain::All, true, false, Gain::None},
    {"cmdCopy", 5520, 6000, 1695, 330, Gain::All, true, false, Gain::None},
    {"cmdAll", 7320, 5040, 1695, 330, Gain::All, true, false, Gain::None},
    {"cmdHelp", 7320, 5520, 1695, 330, Gain::All, true, false, Gain::None},
    {"cmdExit", 7320, 6000, 1695, 330, Gain::All, true, false, Gain::None},
};

const Design *find(const QString &control) {
    for (const Design &d : kDesign)
        if (control == QLatin1String(d.name)) return &d;
    return nullptr;
}

}  // namespace

QRect MainLayout::place(const QString &control, QSize client) const {
    const Design *d = find(control);
    if (!d) return {};
    const QSize design = designSize();
    const int dw = std::max(0, client.width() - design.width());
    const int dh = std::max(0, client.height() - design.height());
    const int outputGain = dh * kOutputQuarters / 4;
    const auto gain = [&](Gain g) {
        switch (g) {
            case Gain::None:
                return 0;
            case Gain::Input:
                return dh - outputGain;
            case Gain::Output:
                return outputGain;
            case Gain::All:
                return dh;
        }
        return 0;
    };
    QRect r = tw_.rect(d->left, d->top, d->width, d->height);
    r.translate(d->right ? dw : 0, gain(d->down));
    r.setSize(r.size() + QSize(d->wider ? dw : 0, gain(d->taller)));
    return r;
}

QSize MainLayout::toTwips(QSize px) const {
    return {qRound(tw_.twipsX(px.width())), qRound(tw_.twips(px.height()))};
}

QSize MainLayout::toPixels(QSize twips) const {
    return tw_.size(twips.width(), twips.height());
}

QString sizeSettingText(QSize twips) {
    return QString::number(twips.width()) + 'x' + QString::number(twips.height());
}

std::optional<QSize> parseSizeSetting(const QString &text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,6})\\s*x\\s*(\\d{1,6})\\s*$"));
    const auto m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return size;
}

std::optional<QSize> ReadMainWindowSize(AppContext &ctx) {
    const QString text = ReadIni(ctx, QLatin1String(kSizeSection), QLatin1String(kSizeKey),
                                 QString(), ctx.values.IniFileName, 1);
    const auto size = parseSizeSetting(text);
    if (!size) return std::nullopt;
    return size->expandedTo(QSize(MainLayout::kClientWidthTwips, MainLayout::kClientHeightTwips));
}

bool WriteMainWindowSize(AppContext &ctx, QSize twips) {
    return WriteIni(ctx, QLatin1String(kSizeSection), QLatin1String(kSizeKey),
                    sizeSettingText(twips), ctx.values.IniFileName, 1);
}

}  // namespace orvalt::ui
