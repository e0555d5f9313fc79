// The real implementations of the host services.
#pragma once

#include "host_services.h"

namespace orvalt::ui {

// Virtual memory and a floating-point unit are always there; the free
// memory is what the kernel reports as available.
class HostSystemInfo final : public SystemInfo {
  public:
    SystemFacts read() const override;
};

// Under X11 every top-level window of the display, of every process, plus
// the program's own top-level widgets that have no native window yet.
// Elsewhere (offscreen, Wayland) the program's own top-level widgets.
class DisplayWindowList final : public WindowList {
  public:
    QStringList topLevelTitles() const override;
};

// The face the font database really matches for a family.
class InstalledFonts final : public FontLookup {
  public:
    QString resolvedFamily(const QString &family) const override;
};

// Titles of the top-level windows on an X display, read through xcb:
// the root window's children and the window manager's client list.
// `connection` is an xcb_connection_t*, `root` the root window.
QStringList x11TopLevelTitles(void *connection, unsigned root);

}  // namespace orvalt::ui
