// Window geometry is designed in twips (1/1440 inch); the screen's logical
// resolution turns it into pixels, 15 twips a pixel at 96 dpi.
#pragma once

#include <QRect>
#include <QSize>
#include <QtGlobal>

namespace orvalt::ui {

class Twips {
  public:
    explicit Twips(qreal dpi) : Twips(dpi, dpi) {}
    Twips(qreal dpiX, qreal dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}
    static Twips ofScreen();  // the primary screen's logical DPI
    qreal dpi() const { return dpiY_; }
    int px(qreal twips) const { return qRound(twips * dpiY_ / 1440.0); }
    qreal pxF(qreal twips) const { return twips * dpiY_ / 1440.0; }
    qreal twips(qreal px) const { return px * 1440.0 / dpiY_; }
    qreal twipsX(qreal px) const { return px * 1440.0 / dpiX_; }
    // Left and Width across, Top and Height down.
    QRect rect(int left, int top, int width, int height) const {
        return {pxX(left), px(top), pxX(width), px(height)};
    }
    QSize size(int width, int height) const { return {pxX(width), px(height)}; }

  private:
    int pxX(qreal twips) const { return qRound(twips * dpiX_ / 1440.0); }
    qreal dpiX_, dpiY_;
};

}  // namespace orvalt::ui
