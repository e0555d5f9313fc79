/*
 * Builds fonts as a list of families, the requested face first and its metric twin second, so Qt
 * itself falls back when the face is missing.
 */
#include "design.h"

namespace orvalt::ui {

QString metricTwin(const QString &face) {
    static const struct {
        const char *face;
        const char *twin;
    } kTwins[] = {
        {"Arial", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
    };
    for (const auto &t : kTwins)
        if (face.compare(QLatin1String(t.face), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(t.twin);
    return {};
}

QFont designFont(const QString &family, qreal points, bool bold) {
    QFont font(family);
    QStringList families{family};
    // MS Sans Serif has no row in the table, so it borrows Arial's, and its list becomes "MS Sans
    // Serif", "Liberation Sans".
    const QString twin = family.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0
                             ? metricTwin(QStringLiteral("Arial"))
                             : metricTwin(family);
    if (!twin.isEmpty()) families << twin;
    font.setFamilies(families);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace orvalt::ui
