/*
 * Resolves a family through QFontInfo, which reports the matched font, not the request.
 */
#include <QFont>
#include <QFontInfo>

#include "host_services_real.h"

namespace orvalt::ui {

QString InstalledFonts::resolvedFamily(const QString &family) const {
    return QFontInfo(QFont(family)).family();
}

}  // namespace orvalt::ui
