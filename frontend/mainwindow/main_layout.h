// Where frmMain's controls go at any size of its client area. The design
// (in twips) is the smallest size; what the window gains goes to the two
// statement boxes, the formatted one taking most of the height, while the
// labels and buttons keep their distance to the edges they belong to.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "shared/twips.h"

namespace orvalt::ui {

struct AppContext;

class MainLayout {
  public:
    explicit MainLayout(const Twips &tw) : tw_(tw) {}

    // The client area as designed: 9270 by 6525 twips.
    static constexpr int kClientWidthTwips = 9270;
    static constexpr int kClientHeightTwips = 6525;
    // Of the height the window gains, the formatted box takes this share
    // (in quarters); the input box the rest.
    static constexpr int kOutputQuarters = 3;

    QSize designSize() const { return tw_.size(kClientWidthTwips, kClientHeightTwips); }
    // The control's rectangle when the client area is `client` pixels (never
    // less than the design size); an empty one for an unknown name.
    QRect place(const QString &control, QSize client) const;

    // A client size in pixels as twips, and back; the settings keep twips,
    // so that a size follows the screen's scale from one start to the next.
    QSize toTwips(QSize px) const;
    QSize toPixels(QSize twips) const;

  private:
    Twips tw_;
};

// The main window's client size as the settings file keeps it: section
// "Window", key "Size", "WIDTHxHEIGHT" in twips, e.g. "13905x9788".
inline constexpr char kSizeSection[] = "Window";
inline constexpr char kSizeKey[] = "Size";
QString sizeSettingText(QSize twips);
// The size a stored text names; nothing for text that is not two positive
// whole numbers joined by "x".
std::optional<QSize> parseSizeSetting(const QString &text);

// The stored size, not less than the design; nothing when none is stored
// or the value is not a size.
std::optional<QSize> readMainWindowSize(AppContext &ctx);
// Stores the size through the settings writer, which signs the file.
bool writeMainWindowSize(AppContext &ctx, QSize twips);

}  // namespace orvalt::ui
