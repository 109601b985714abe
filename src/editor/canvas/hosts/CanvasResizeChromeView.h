#pragma once

#include <QRectF>

#include <optional>
#include <vector>

class QPainter;

namespace vesk {

// The outline of the canvas rectangle with a ring at each of its eight resize handles,
// drawn as the last step of the canvas view's own paint, in device pixels, so that they
// keep their thickness on screen at any magnification: outline 1, ring line 2, ring
// radius 7 device pixels, the outline broken by 11 on both sides of each handle. Only
// the part of each ring outside the canvas rectangle shows. Being paint, not a widget,
// it never takes a click: the canvas under it gets every one.
class CanvasResizeChromeView {
public:
    // `chromeRect`: the canvas rectangle in viewport coordinates; `visible`: the
    // viewport's visible area. `devicePixelRatio` is at least 1 here.
    static void paint(QPainter& painter, const QRectF& chromeRect, const QRectF& visible, double devicePixelRatio);
    // Viewport rectangles that hold everything paint() draws for `chromeRect`: the bands
    // along its four edges.
    static std::vector<QRectF> extent(const QRectF& chromeRect, double devicePixelRatio);

    static constexpr double kOutlineWidth = 1; // device pixels
    static constexpr double kRingWidth = 2;
    static constexpr double kRingRadius = 7;
    // Gap in the outline on both sides of each handle: 2 × ring width + radius.
    static constexpr double kGap = 2 * kRingWidth + kRingRadius;
};

} // namespace vesk
