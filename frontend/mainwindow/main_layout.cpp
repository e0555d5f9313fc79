#include "main_layout.h"

#include <QRegularExpression>
#include <algorithm>

#include "shared/app_context.h"
#include "shared/settings.h"

namespace orvalt::ui {

namespace {

// Which part of the height the window gains a control moves down by, or
// grows by.
enum class Gain { kNone, kInput, kOutput, kAll };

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
    {"Label1", 240, 120, 8655, 255, Gain::kNone, false, true, Gain::kNone},
    {"txtIn", 240, 480, 8775, 1455, Gain::kNone, false, true, Gain::kInput},
    {"Label2", 240, 2040, 7695, 255, Gain::kInput, false, true, Gain::kNone},
    {"txtOut", 240, 2400, 8775, 2535, Gain::kInput, false, true, Gain::kOutput},
    {"Label3", 240, 5040, 4935, 255, Gain::kAll, false, false, Gain::kNone},
    {"txtErr", 240, 5400, 5175, 975, Gain::kAll, false, true, Gain::kNone},
    {"cmdPaste", 5520, 5040, 1695, 330, Gain::kAll, true, false, Gain::kNone},
    {"cmdFormat", 5520, 5520, 1695, 330, Gain::kAll, true, false, Gain::kNone},
    {"cmdCopy", 5520, 6000, 1695, 330, Gain::kAll, true, false, Gain::kNone},
    {"cmdAll", 7320, 5040, 1695, 330, Gain::kAll, true, false, Gain::kNone},
    {"cmdHelp", 7320, 5520, 1695, 330, Gain::kAll, true, false, Gain::kNone},
    {"cmdExit", 7320, 6000, 1695, 330, Gain::kAll, true, false, Gain::kNone},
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
            case Gain::kNone:
                return 0;
            case Gain::kInput:
                return dh - outputGain;
            case Gain::kOutput:
                return outputGain;
            case Gain::kAll:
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
    static const QRegularExpression kPattern(
        QStringLiteral("^\\s*(\\d{1,6})\\s*x\\s*(\\d{1,6})\\s*$"));
    const auto m = kPattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QSize size(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
    return size;
}

std::optional<QSize> readMainWindowSize(AppContext &ctx) {
    const QString text = ReadIni(ctx, QLatin1String(kSizeSection), QLatin1String(kSizeKey),
                                 QString(), ctx.values.IniFileName, 1);
    const auto size = parseSizeSetting(text);
    if (!size) return std::nullopt;
    return size->expandedTo(QSize(MainLayout::kClientWidthTwips, MainLayout::kClientHeightTwips));
}

bool writeMainWindowSize(AppContext &ctx, QSize twips) {
    return WriteIni(ctx, QLatin1String(kSizeSection), QLatin1String(kSizeKey),
                    sizeSettingText(twips), ctx.values.IniFileName, 1);
}

}  // namespace orvalt::ui
