/*
 * Computes the overlay's rectangles, hit tests and label texts from plain numbers, without drawing
 * or keeping state. `bounds` is the size of a view whose origin is (0, 0), with y growing
 * downward. The label functions pad the text size, try a preferred side of their anchor and move
 * elsewhere when the box would come too near the edge. For an adjustment, handleAt names the part
 * under the pointer and dragHandle derives the new rect from that name and the original one.
 */
#include "capture/OverlayGeometry.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vesk::OverlayGeometry {
namespace {

// The sum for both sides of an axis, not the padding of each side.
constexpr double kLabelPadding = 12;
// Serves both as the gap between a label and its anchor and as the distance kept from the view's
// edges.
constexpr double kEdgeMargin = 4;

QSizeF padded(const QSizeF& text) { return QSizeF(text.width() + kLabelPadding, text.height() + kLabelPadding); }

// The whole part toward zero, and never an undefined conversion for what no screen holds.
long long truncated(double v) {
    if (!std::isfinite(v))
        return 0;
    return static_cast<long long>(std::clamp(std::trunc(v), -1e15, 1e15));
}

} // namespace

bool holds(const QRectF& r, const QPointF& p) {
    // The right and bottom edges are excluded, unlike in QRectF::contains, so a point on the
    // border between two adjacent rects belongs to one of them only. An empty rect holds nothing.
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

QRectF integral(const QRectF& rect) {
    // Rounding outward would turn a rect without size at a fractional position into one of 1 × 1.
    if (rect.isNull())
        return rect;
    const QRectF r = rect.normalized();
    const double left = std::floor(r.left()), top = std::floor(r.top());
    // Rounds outward so that nothing of the rect is lost: (10.4, 5.2, 20.2, 10) becomes (10, 5,
    // 21, 11).
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

QRectF grown(const QRectF& rect, double by) { return rect.adjusted(-by, -by, by, by); }

QRectF spanned(const QPointF& a, const QPointF& b) {
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

QPointF handlePoint(HandlePos handle, const QRectF& r) {
    switch (handle) {
    case HandlePos::topLeft: return {r.left(), r.top()};
    case HandlePos::top: return {r.center().x(), r.top()};
    case HandlePos::topRight: return {r.right(), r.top()};
    case HandlePos::left: return {r.left(), r.center().y()};
    case HandlePos::right: return {r.right(), r.center().y()};
    case HandlePos::bottomLeft: return {r.left(), r.bottom()};
    case HandlePos::bottom: return {r.center().x(), r.bottom()};
    case HandlePos::bottomRight: return {r.right(), r.bottom()};
    case HandlePos::inside: return r.center();
    }
    return r.center();
}

std::optional<HandlePos> handleAt(const QPointF& p, const QRectF& rect) {
    constexpr std::array handles{HandlePos::topLeft,    HandlePos::top,    HandlePos::topRight,
                                 HandlePos::left,       HandlePos::right,  HandlePos::bottomLeft,
                                 HandlePos::bottom,     HandlePos::bottomRight};
    const double half = kHandleHitSize / 2;
    // Handles are tested before the inside because their squares reach into the rect. On a small
    // rect the squares overlap, and the earlier one in the list wins.
    for (HandlePos h : handles) {
        const QPointF c = handlePoint(h, rect);
        if (holds(QRectF(c.x() - half, c.y() - half, kHandleHitSize, kHandleHitSize), p))
            return h;
    }
    if (holds(rect, p))
        return HandlePos::inside;
    return std::nullopt;
}

QRectF dragHandle(HandlePos handle, const QRectF& original, const QPointF& d) {
    // Everything is computed from `original`, so `d` must be the whole movement since that rect,
    // not the last step. With edges at 0 and 100, dragging the top by 150 gives 150 to 160, while
    // dragging the left by 150 stops it at 90. The minimum side holds on both axes whichever
    // handle is used, so a narrower rect is widened even by its top handle.
    double left = original.left(), top = original.top(), right = original.right(), bottom = original.bottom();
    const bool moveLeft = handle == HandlePos::topLeft || handle == HandlePos::left || handle == HandlePos::bottomLeft;
    const bool moveRight = handle == HandlePos::topRight || handle == HandlePos::right || handle == HandlePos::bottomRight;
    const bool moveTop = handle == HandlePos::topLeft || handle == HandlePos::top || handle == HandlePos::topRight;
    const bool moveBottom = handle == HandlePos::bottomLeft || handle == HandlePos::bottom || handle == HandlePos::bottomRight;
    // Moving returns before the minimum side is applied, so it never changes the size.
    if (handle == HandlePos::inside)
        return original.translated(d);
    if (moveLeft)
        left += d.x();
    if (moveRight)
        right += d.x();
    if (moveTop)
        top += d.y();
    if (moveBottom)
        bottom += d.y();
    // In this order, so that a top or right edge dragged past its opposite pushes it along,
    // and a bottom or left edge stops 10 short of it.
    bottom = std::max(bottom, top + kMinimumAdjustSide);
    left = std::min(left, right - kMinimumAdjustSide);
    right = std::max(right, left + kMinimumAdjustSide);
    top = std::min(top, bottom - kMinimumAdjustSide);
    return QRectF(left, top, right - left, bottom - top);
}

QString sizeText(const QSizeF& size) {
    // Fractions are cut off, not rounded: a width of 99.9 reads 99.
    return QString::number(truncated(size.width())) + QStringLiteral(" ") + QChar(0x00D7) + QStringLiteral(" ")
           + QString::number(truncated(size.height()));
}

QString titledText(const QString& title, const QSizeF& size) { return title + QStringLiteral("  ") + sizeText(size); }

QString coordinateText(const QPointF& p) {
    return QString::number(truncated(p.x())) + QStringLiteral(" , ") + QString::number(truncated(p.y()));
}

QRectF labelBox(const QRectF& r, const QSizeF& textSize, const QSizeF& bounds) {
    const QSizeF s = padded(textSize);
    // Aligned with the rect's right edge: for right = 500 and a text 60 wide, the box is 72 wide
    // and starts at 428. A rect near the left edge pushes it to the margin instead.
    double x = std::max(kEdgeMargin, r.right() - s.width());
    if (x + s.width() > bounds.width() - kEdgeMargin)
        x = bounds.width() - s.width() - kEdgeMargin;
    double y = r.bottom() + kEdgeMargin;
    // No room below, so the label goes above the rect.
    if (y + s.height() > bounds.height() - kEdgeMargin)
        y = r.top() - s.height() - kEdgeMargin;
    return QRectF(QPointF(x, y), s);
}

QRectF coordinateBox(const QPointF& p, const QSizeF& textSize, const QSizeF& bounds, std::span<const QRectF> avoid) {
    const QSizeF s = padded(textSize);
    constexpr double gap = 14;
    // In order of preference: above right of the pointer, above left, below right, below left.
    std::vector<QPointF> corners{
        {p.x() + gap, p.y() - gap - s.height()}, {p.x() - gap - s.width(), p.y() - gap - s.height()},
        {p.x() + gap, p.y() + gap},              {p.x() - gap - s.width(), p.y() + gap}};
    if (!avoid.empty()) {
        // Pressed into a corner of the screen, the loupe leaves no corner around the pointer
        // free: the label goes beside the loupe instead.
        const QRectF l = avoid.front();
        // Only the first rect of `avoid` yields these extra places, so the loupe must come first;
        // the test below checks them against the entire list.
        corners.insert(corners.end(), {{l.left() - kEdgeMargin - s.width(), l.top()},
                                       {l.left() - kEdgeMargin - s.width(), l.bottom() - s.height()},
                                       {l.right() + kEdgeMargin, l.top()},
                                       {l.right() + kEdgeMargin, l.bottom() - s.height()},
                                       {l.left(), l.top() - kEdgeMargin - s.height()},
                                       {l.left(), l.bottom() + kEdgeMargin}});
    }
    const QRectF screen = QRectF(QPointF(0, 0), bounds).adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
    for (const QPointF& corner : corners) {
        const QRectF box(corner, s);
        if (screen.contains(box) && !box.contains(p)
            && std::none_of(avoid.begin(), avoid.end(), [&](const QRectF& r) { return r.intersects(box); }))
            return box;
    }
    // A screen too small for any of them: the first corner, kept on the screen.
    const double x = std::clamp(corners.front().x(), kEdgeMargin, std::max(kEdgeMargin, bounds.width() - kEdgeMargin - s.width()));
    // The inner max keeps the upper limit from falling below the lower one, for which std::clamp
    // is undefined.
    const double y = std::clamp(corners.front().y(), kEdgeMargin, std::max(kEdgeMargin, bounds.height() - kEdgeMargin - s.height()));
    return QRectF(QPointF(x, y), s);
}

QRectF loupeRect(const QPointF& p, const QSizeF& bounds) {
    double x = p.x() + 24;
    double y = p.y() + 24;
    // Each axis flips on its own: in a view 1920 wide, a pointer at x = 1800 would need 1944, so
    // the loupe starts at 1656 instead of 1824.
    if (bounds.width() - 8 < p.x() + 144)
        x = p.x() - 144;
    if (p.y() + 144 > bounds.height() - 8)
        y = p.y() - 144;
    return QRectF(x, y, kLoupeSize, kLoupeSize);
}

QRectF hintBox(const std::optional<QPointF>& pointer, const QRectF& anchor, const QSizeF& textSize, const QSizeF& bounds) {
    const QSizeF s = padded(textSize);
    const double xm = pointer ? pointer->x() : bounds.width() / 2;
    double x;
    // Right of the pointer if the box fits, but not left of the anchor: with the pointer at 100,
    // the anchor at 300, a box 200 wide and a view 1000 wide, x is 300. With the pointer at 900
    // the box goes to its left, at 696.
    if (xm + kEdgeMargin + s.width() <= bounds.width() - kEdgeMargin)
        x = std::min(std::max(xm + kEdgeMargin, anchor.left()), bounds.width() - s.width() - kEdgeMargin);
    else
        x = std::max(xm - kEdgeMargin - s.width(), kEdgeMargin);
    double y = anchor.bottom() + kEdgeMargin;
    if (y + s.height() > bounds.height() - kEdgeMargin)
        y = anchor.top() - s.height() - kEdgeMargin;
    return QRectF(QPointF(x, y), s);
}

std::optional<QRectF> sourcePickerButtonRect(double titleWidth, const QSizeF& bounds) {
    // The view's width less 32 wins over the minimum of 168: a title 200 wide in a view of 1000
    // gives 228, but a view of 100 gives 68. A view of 32 or less has no button.
    const double width = std::min(std::max(bounds.width() - 32, 0.0), std::max(titleWidth + 28, 168.0));
    if (width <= 0)
        return std::nullopt;
    return QRectF((bounds.width() - width) / 2, 54, width, 34);
}

std::optional<QRectF> scrollShortcutButtonRect(const QRectF& t, const QSizeF& bounds) {
    if (t.width() < 80 || t.height() < 80)
        return std::nullopt;
    double x = t.center().x() - kScrollButtonSize / 2;
    double y = t.bottom() - kScrollButtonInset - kScrollButtonSize;
    // The limit on the far side is applied last and wins in a tiny view: with a width of 40, x
    // becomes 2 rather than 6.
    x = std::min(std::max(x, 6.0), bounds.width() - 38);
    y = std::min(std::max(y, 6.0), bounds.height() - 38);
    return integral(QRectF(x, y, kScrollButtonSize, kScrollButtonSize));
}

// The remainder is carried over the wrap, so the motion keeps its pace: 63.5 goes to 0.7, not to
// 0.
double advancePhase(double phase) { return std::fmod(phase + 1.2, 64.0); }

} // namespace vesk::OverlayGeometry
