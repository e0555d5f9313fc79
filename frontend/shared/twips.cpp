/*
 * Reads the primary screen's vertical logical DPI, or 96 without a screen.
 */
#include "twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace orvalt::ui {

Twips Twips::ofScreen() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return Twips(screen ? screen->logicalDotsPerInchY() : 96.0);
}

}  // namespace orvalt::ui
