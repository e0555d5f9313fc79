// Window geometry is designed in twips (1/1440 inch); the screen's logical
// resolution turns it into pixels, 15 twips a pixel at 96 dpi.
#pragma once

#include <QRect>
#include <cmath>

namespace orvalt::ui {

inline int twipsToPixels(int twips, double dotsPerInch) {
    return int(std::lround(twips * dotsPerInch / 1440.0));
}

struct TwipsRect {
    int left, top, width, height;
};

inline QRect toPixels(const TwipsRect &r, double dpiX, double dpiY) {
    return {twipsToPixels(r.left, dpiX), twipsToPixels(r.top, dpiY), twipsToPixels(r.width, dpiX),
            twipsToPixels(r.height, dpiY)};
}

}  // namespace orvalt::ui
