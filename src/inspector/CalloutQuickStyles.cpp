/*
 * Holds the quick looks of the callout panel, tells which one the tool style matches, writes a
 * chosen one into it, and draws the small preview outlines. A cell joins one style with one
 * palette colour; calloutQuickColors resolves that pair for the tile's face, the selection test
 * and the write alike, so the three agree on colours. For a preview, the body rectangle is worked
 * out first, as it leaves room for the tail, and the body and tail paths are then built from that
 * same rectangle.
 */
#include "inspector/CalloutQuickStyles.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ColorMatching.h"
#include "inspector/tiles/TilePalette.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Continuous corners have no Qt form; circular ones of the same radius come closest.
QPainterPath calloutRoundedRect(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// addPolygon leaves the subpath open, so it is closed here to give an outline stroke its last
// edge.
QPainterPath calloutPolygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

} // namespace

const std::array<CalloutQuickStyle, 6>& calloutQuickStyles() {
    using S = CalloutShape;
    using T = CalloutTailStyle;
    using M = CalloutFillMode;
    // Filled by position, so the values have to follow the field order of CalloutQuickStyle. The
    // array is static because the cells' actions keep references into it.
    static const std::array<CalloutQuickStyle, 6> styles{{
        {QStringLiteral("pointer"), S::speechBubble, T::arrow, M::theme, 0, M::white, std::nullopt, ShadowStyle::soft, 18.0},
        {QStringLiteral("speech"), S::speechBubble, T::triangle, M::theme, 0, M::white, std::nullopt, ShadowStyle::none, 16.0},
        {QStringLiteral("arrow"), S::arrowRight, T::none, M::theme, 0, M::white, std::nullopt, ShadowStyle::soft, std::nullopt},
        {QStringLiteral("outline-rect"), S::rectangle, T::none, M::white, 5, M::theme, std::nullopt, ShadowStyle::none,
         std::nullopt},
        {QStringLiteral("rounded"), S::roundedRect, T::arrow, M::theme, 0, M::white, std::nullopt, ShadowStyle::soft, 18.0},
        {QStringLiteral("cloud"), S::cloud, T::none, M::theme, 0, M::white, std::nullopt, ShadowStyle::soft, std::nullopt},
    }};
    return styles;
}

// The outline takes the tile's colour in both modes; only fill and text can turn white. For
// "outline-rect" in black this gives a white fill with black outline and text.
CalloutQuickColors calloutQuickColors(const CalloutQuickStyle& style, const CodableColor& color) {
    const CodableColor white{1, 1, 1, 1};
    return {style.fillMode == CalloutFillMode::white ? white : color, color,
            style.textColorMode == CalloutFillMode::white ? white : color};
}

// Shadow, corner radius, tail size, font, padding and opacity are not compared, so a tile stays
// selected when only those differ. The outline colour counts only for a style that has an outline:
// with width 0 it is invisible and may be anything.
bool isCalloutQuickStyleSelected(const ToolStyleState& s, const CalloutQuickStyle& style, const CodableColor& color) {
    const CalloutQuickColors c = calloutQuickColors(style, color);
    // isNearlyEqual leaves alpha out, so a translucent fill still counts as its colour.
    return (style.outlineWidth <= 0.01 || isNearlyEqual(s.calloutOutlineColor().withAlpha(1), c.outline)) &&
           s.calloutShape() == style.shape && s.calloutTailStyle() == style.tailStyle && !s.calloutGradient() &&
           isNearlyEqual(s.strokeColor().withAlpha(1), c.fill) && isNearlyEqual(s.calloutTextColor().withAlpha(1), c.text) &&
           std::abs(s.calloutOutlineWidth() - style.outlineWidth) < 0.1;
}

// Sets the plain values and clears the optional ones, so nothing from the look before shows
// through. Dropping the gradient also matters for isCalloutQuickStyleSelected, which rejects a
// style that has one.
void applyCalloutQuickStyle(ToolStyleState& s, const CalloutQuickStyle& style, const CodableColor& color) {
    const CalloutQuickColors c = calloutQuickColors(style, color);
    s.setStrokeColor(c.fill.withAlpha(1));
    s.setCalloutTextColor(c.text.withAlpha(1));
    s.setFontSize(24);
    s.setCalloutFontWeight(TextFontWeight::regular);
    s.setCalloutShape(style.shape);
    s.setCalloutTailStyle(style.tailStyle);
    s.setCalloutOutlineColor(c.outline.withAlpha(1));
    s.setCalloutOutlineWidth(style.outlineWidth);
    s.setCalloutOutlineStyle(ArrowLineStyle::solid);
    s.setCalloutShadow(style.shadow);
    s.setCalloutOpacity(1);
    s.setCalloutPadding(8);
    s.setCalloutCornerRadius(style.cornerRadius);
    s.setCalloutGradient(std::nullopt);
    s.setCalloutTailColor(std::nullopt);
    s.setCalloutTailSize(style.tailSize);
    s.setCalloutTailLineStyle(std::nullopt);
    s.setCalloutTailAnchor(CalloutTailAnchor::automatic);
}

std::vector<PresetCell> calloutQuickStyleCells(EditorVM& vm) {
    std::vector<PresetCell> cells;
    cells.reserve(kCalloutQuickStyleCellCount);
    ToolStyleState* styles = vm.styles();
    for (int i = 0; i < kCalloutQuickStyleCellCount; ++i) {
        // Cell 13 is style 13 / 4 = 3, "outline-rect", in colour 13 % 4 = 1, the second of the
        // palette. The palette needs at least four entries, as the index is unchecked. The action
        // below may keep `style` by reference since it lives in the static array, while `color` is
        // a local and is copied. It also holds the raw `styles` pointer, so a cell must not be run
        // once that object is gone.
        const CalloutQuickStyle& style = calloutQuickStyles()[std::size_t(i / 4)];
        const CodableColor color = quickColorPalette()[std::size_t(i % 4)];
        const CalloutQuickColors c = calloutQuickColors(style, color);
        cells.push_back(PresetCell{
            CalloutTileFace{style.shape, style.tailStyle, c.fill, c.outline, c.text, style.outlineWidth > 0},
            isCalloutQuickStyleSelected(*styles, style, color),
            [styles, &style, color] { applyCalloutQuickStyle(*styles, style, color); },
        });
    }
    return cells;
}

// A 100 × 60 canvas with a tail gives b = 13.2 and a body from y = 5 to 41.8, leaving the tail the
// stretch down to 55. Without a tail the body itself reaches 55.
QRectF calloutPreviewBodyRect(QSizeF canvas, CalloutTailStyle tail) {
    const double b = tail == CalloutTailStyle::none ? 0 : 0.22 * canvas.height();
    return {5, 5, canvas.width() - 10, canvas.height() - 10 - b};
}

QPainterPath calloutCloudPath(const QRectF& body) {
    const double w = body.width();
    const double h = body.height();
    auto p = [&](double x, double y) { return QPointF(body.left() + x * w, body.top() + y * h); };
    // Fractions of the body, so the cloud stretches with it. Each row names the end point first,
    // though cubicTo takes it last, and starts where the row before ended. The last row ends at
    // the moveTo point below, so those two have to change together.
    struct Curve { double x, y, c1x, c1y, c2x, c2y; };
    static constexpr Curve kCurves[] = {
        {0.19, 0.28, -0.02, 0.56, 0.03, 0.32}, {0.40, 0.14, 0.20, 0.08, 0.34, 0.05},
        {0.62, 0.15, 0.48, -0.03, 0.61, 0.02}, {0.84, 0.38, 0.75, 0.08, 0.89, 0.17},
        {0.83, 0.72, 1.04, 0.42, 0.98, 0.70},  {0.55, 0.84, 0.78, 0.93, 0.62, 0.95},
        {0.30, 0.82, 0.45, 1.00, 0.34, 0.94},  {0.13, 0.60, 0.15, 0.88, 0.03, 0.74},
    };
    QPainterPath path;
    path.moveTo(p(0.13, 0.60));
    for (const Curve& c : kCurves)
        path.cubicTo(p(c.c1x, c.c1y), p(c.c2x, c.c2y), p(c.x, c.y));
    path.closeSubpath();
    return path;
}

QPainterPath calloutPreviewBodyPath(CalloutShape shape, const QRectF& b) {
    const double w = b.width();
    const double h = b.height();
    switch (shape) {
    case CalloutShape::speechBubble: return calloutRoundedRect(b, std::min(0.28 * h, 12.0));
    case CalloutShape::rectangle: {
        QPainterPath path;
        path.addRect(b);
        return path;
    }
    case CalloutShape::arrowRight: {
        // The head is 0.62 of the height and at least 16 long, but never more than 0.42 of the
        // width, so a narrow body keeps a shaft. A 90 × 36.8 body gets a head of 22.8.
        const double x1 = b.right() - std::min(0.42 * w, std::max(0.62 * h, 16.0));
        return calloutPolygon({b.topLeft(), QPointF(x1, b.top()), QPointF(b.right(), b.center().y()),
                              QPointF(x1, b.bottom()), b.bottomLeft()});
    }
    // Below a height of 36 the half height wins and the short ends become half circles.
    case CalloutShape::roundedRect: return calloutRoundedRect(b, std::min(18.0, 0.5 * h));
    case CalloutShape::cloud: return calloutCloudPath(b);
    }
    return {};
}

// The tip lies 5 above the canvas bottom, so `b` should come from calloutPreviewBodyRect with the
// same tail and height. The tail starts 1 inside the body, which keeps a gap from showing between
// the two.
QPainterPath calloutPreviewTailPath(CalloutTailStyle tail, const QRectF& b, double H) {
    const double w = b.width();
    const double h = b.height();
    switch (tail) {
    case CalloutTailStyle::none: return {};
    case CalloutTailStyle::triangle: {
        const double x0 = b.left() + 0.18 * w;
        return calloutPolygon({QPointF(x0, b.bottom() - 1), QPointF(x0 + 0.22 * w, b.bottom() - 1),
                              QPointF(x0 + 0.02 * w, H - 5)});
    }
    case CalloutTailStyle::arrow: {
        const QPointF q(b.left() + 0.25 * w, b.bottom() - 1);
        const QPointF t(b.left() + 0.05 * w, H - 5);
        const double m = std::hypot(t.x() - q.x(), t.y() - q.y());
        // A tail that short has no direction to point in.
        if (!(m > 0.5))
            return {};
        // u points from the root q to the tip t and n is at right angles to it, so each corner
        // below is a distance along u plus an offset along n.
        const QPointF u = (t - q) / m;
        const QPointF n(u.y(), -u.x());
        const double U = std::max(0.12 * h, 4.0);
        const double a = U / 2;
        // U is the shaft's width and L the head's side, held to 0.72 of the tail so some shaft
        // remains. When 0.5 L wins for c, a head 0.866 L deep has three equal sides.
        const double L = std::min(0.72 * m, std::max(2.4 * U, 8.0));
        const double c = std::max(1.35 * a, 0.5 * L);
        const double e = std::max(0.55 * U, m - 0.8660254037844387 * L);
        // k, where the shaft meets the head, is kept from falling behind the barbs at e, and 1
        // short of the tip. In the 100 × 60 example m = 22.9, L = 10.6, e = 13.7 and k = 14.7, so
        // the barbs sweep back by about 1.
        const double k = std::min(std::max(e, m - 0.78 * L), m - 1);
        return calloutPolygon({q + a * n, q + k * u + a * n, q + e * u + c * n, t, q + e * u - c * n, q + k * u - a * n,
                              q - a * n});
    }
    }
    return {};
}

} // namespace vesk
