/*
 * Asks Qt which family it actually picks for a requested name.
 */
#include <QFont>
#include <QFontInfo>

#include "platform_real.h"

namespace orvalt::ui {

QString InstalledFonts::resolvedFamily(const QString &family) const {
    return QFontInfo(QFont(family)).family();
}

}  // namespace orvalt::ui
