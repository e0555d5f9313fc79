// Choosing a screen font once per run, applying it, and centring windows.
#pragma once

class QWidget;

namespace orvalt::ui {

struct AppContext;

// A control that has no font of its own (a rule, an image) carries this
// dynamic property set to true; ApplyScreenFont leaves it alone. Lines
// (QFrame::HLine/VLine) and labels that show only a picture count as such
// without it.
inline constexpr char kNoFontProperty[] = "orvaltNoFont";

void CheckScreenFont(AppContext &ctx, QWidget *window);
void ApplyScreenFont(AppContext &ctx, QWidget *window);
void CenterForm(QWidget *window);
// Places the window's outer frame at the centre of its screen, as
// CenterForm does, without CenterForm's checks.
void centreOnScreen(QWidget *window);

}  // namespace orvalt::ui
