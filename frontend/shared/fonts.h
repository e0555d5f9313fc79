// Choosing a screen font once per run, applying it, and centring windows.
#pragma once

class QWidget;

namespace orvalt::ui {

struct AppContext;

void CheckScreenFont(AppContext &ctx, QWidget *window);
void ApplyScreenFont(AppContext &ctx, QWidget *window);
void CenterForm(QWidget *window);

}  // namespace orvalt::ui
