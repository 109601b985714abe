#pragma once

#include "capture/SelectionTypes.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <span>

namespace vesk::OverlayGeometry {

// The placement rules of the selection overlay, in the view's logical coordinates
// (top-left origin of its screen). Sizes are logical pixels.

inline constexpr double kHandleSize = 8;
inline constexpr double kHandleHitSize = 14;
inline constexpr double kDragThreshold = 6;
inline constexpr double kMinimumAdjustSide = 10;
inline constexpr double kScrollButtonSize = 32;
inline constexpr double kScrollButtonInset = 10;
inline constexpr double kLoupeSize = 120;
inline constexpr double kLoupeSource = 40;

// Half-open containment: the right and bottom edges are outside.
bool holds(const QRectF& rect, const QPointF& point);
// The smallest rect with whole-number edges that holds `rect` (a null rect stays null).
QRectF integral(const QRectF& rect);
QRectF grown(const QRectF& rect, double by);
// The rect spanned by two points.
QRectF spanned(const QPointF& a, const QPointF& b);

// The point of a handle on `rect`.
QPointF handlePoint(HandlePos handle, const QRectF& rect);
// The handle whose 14 × 14 square holds `p` (the first in order where squares overlap),
// else inside when the rect holds it, else none.
std::optional<HandlePos> handleAt(const QPointF& p, const QRectF& rect);
// `original` with the handle dragged by `delta`: its edges move, then the rect keeps 10 × 10
// (a dragged top or right edge pushes the opposite edge along, a dragged bottom or left
// edge stops 10 short of it). Inside moves the whole rect and keeps its size.
QRectF dragHandle(HandlePos handle, const QRectF& original, const QPointF& delta);

// "640 × 480" (whole parts, truncated); a titled label is the title, two spaces and that.
QString sizeText(const QSizeF& size);
QString titledText(const QString& title, const QSizeF& size);
// "X , Y" of the pointer, measured from the screen's top-left corner.
QString coordinateText(const QPointF& p);

// A label box of `textSize` (+12 each way) for `rect`: right-aligned with the rect, kept 4
// inside the screen; below the rect, above it when below would leave the screen.
QRectF labelBox(const QRectF& rect, const QSizeF& textSize, const QSizeF& bounds);
// The coordinate label: beside the pointer (above and right of it first), on the screen
// and clear of every rect in `avoid` (the loupe and the hint are drawn over it otherwise);
// beside the first of them when no corner around the pointer is free.
QRectF coordinateBox(const QPointF& p, const QSizeF& textSize, const QSizeF& bounds, std::span<const QRectF> avoid = {});
// The loupe: right of and below the pointer, flipping left and up near the edges.
QRectF loupeRect(const QPointF& p, const QSizeF& bounds);
// The hint bar: beside the pointer's x, below the anchor (the loupe), above it near the bottom.
QRectF hintBox(const std::optional<QPointF>& pointer, const QRectF& anchor, const QSizeF& textSize, const QSizeF& bounds);
// The "Select Window..." button: centred, 54 below the top; none when it has no width.
std::optional<QRectF> sourcePickerButtonRect(double titleWidth, const QSizeF& bounds);
// The one-click scroll button of a target: 10 above its bottom edge, centred, kept on screen.
std::optional<QRectF> scrollShortcutButtonRect(const QRectF& target, const QSizeF& bounds);

// The next phase of the marching border (1.2 a tick, modulo 64).
double advancePhase(double phase);

} // namespace vesk::OverlayGeometry
