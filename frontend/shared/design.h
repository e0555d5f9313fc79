// What the windows were designed with: their colours and their fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

namespace orvalt::ui {

inline const QColor kLightGrey{192, 192, 192};
inline const QColor kBlue{0, 0, 255};
inline const QColor kGreen{0, 128, 0};
inline const QColor kLightYellow{255, 255, 128};
inline const QColor kWhite{255, 255, 255};

// The face made to match `face` metric for metric ("Liberation Sans" for
// "Arial", "Liberation Serif" for "Times New Roman", "Liberation Mono" for
// "Courier New" and "Courier"), or an empty string when there is none.
QString metricTwin(const QString &face);

// A font as the windows were designed with, e.g. MS Sans Serif 8.25 pt.
// Where the face is missing, the one that keeps the layout best stands in:
// its metric twin, and for MS Sans Serif, Arial's (the first fallback the
// screen-font check accepts).
QFont designFont(const QString &family, qreal points, bool bold = false);

}  // namespace orvalt::ui
