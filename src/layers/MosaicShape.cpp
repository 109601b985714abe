/*
 * Builds and hit-tests the outlines that box-shaped effect layers share, and strokes their
 * borders. A caller gets a path from boxOutline and hands it back to boxOutlineHit, which consults
 * it just for the rounded case and works from the rectangles otherwise. No state is kept apart
 * from one constant table of corners.
 */
#include "layers/MosaicShape.h"

#include "foundation/Localization.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

#include <algorithm>
#include <cmath>

namespace vesk {

QString MosaicShapes::displayName(MosaicShape shape) {
    switch (shape) {
    case MosaicShape::rect: return localized("Rect");
    case MosaicShape::roundedRect: return localized("Rounded");
    case MosaicShape::ellipse: return localized("Ellipse");
    case MosaicShape::polygon: return localized("Polygon");
    }
    return {};
}

double MosaicShapes::roundedCornerRadius(const QRectF& rect, std::optional<double> cornerRadius) {
    const QRectF r = standardized(rect);
    const double shorter = std::min(r.width(), r.height());
    // The outer limit is needed because the floor of 4 can exceed half a small side. A shorter
    // side of 50 gives 9, one of 10 gives 1.8 raised to 4, and one of 6 gives 4 cut back to 3.
    if (!cornerRadius)
        return std::min(std::clamp(0.18 * shorter, 4.0, 24.0), shorter / 2);
    return EffectShapes::nonNegative(std::min(0.5 * shorter, *cornerRadius));
}

QPainterPath MosaicShapes::boxOutline(const QRectF& rect, MosaicShape shape, std::optional<double> cornerRadius) {
    switch (shape) {
    case MosaicShape::roundedRect:
        return roundedRectPath(rect, roundedCornerRadius(rect, cornerRadius));
    case MosaicShape::ellipse: return EffectShapes::ellipsePath(rect);
    case MosaicShape::rect:
    // No corner list is passed in, so a polygon gets its plain rectangle here. boxOutlineHit
    // groups the same two cases, and the two switches must stay in step.
    case MosaicShape::polygon: break;
    }
    return roundedRectPath(rect, 0);
}

bool MosaicShapes::boxOutlineHit(const QRectF& rect, MosaicShape shape, const QPainterPath& outline,
                                 const QRectF& bounds, QPointF point) {
    switch (shape) {
    case MosaicShape::roundedRect: return outline.contains(point);
    case MosaicShape::ellipse: return EffectShapes::insideInscribedEllipse(rect, point);
    case MosaicShape::rect:
    case MosaicShape::polygon: break;
    }
    return rectContains(rectGrown(bounds, 4), point);
}

const std::array<QPointF, 5>& defaultMosaicPolygon() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::array<QPointF, 5> points{
        QPointF(0.10, 0.24), QPointF(0.42, 0.06), QPointF(0.90, 0.22), QPointF(0.78, 0.78), QPointF(0.24, 0.92),
    };
    return points;
}

QPainterPath EffectShapes::ellipsePath(const QRectF& rect) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(standardized(rect));
    return path;
}

bool EffectShapes::insideInscribedEllipse(const QRectF& rect, QPointF point) {
    const QRectF r = standardized(rect);
    const double rx = r.width() / 2, ry = r.height() / 2;
    // The divisions below need positive radii; the negated form turns away not-a-number as well as
    // 0.
    if (!(rx > 0) || !(ry > 0))
        return false;
    const double dx = (point.x() - r.center().x()) / rx;
    const double dy = (point.y() - r.center().y()) / ry;
    return dx * dx + dy * dy <= 1;
}

double EffectShapes::nonNegative(double value) { return std::isnan(value) ? 0.0 : std::max(0.0, value); }

void EffectShapes::strokeBorder(LayerPainter& painter, const QPainterPath& outline, const CodableColor& color,
                                double width, ArrowLineStyle style) {
    // Negated so that a not-a-number width also draws nothing.
    if (!(width > 0))
        return;
    StrokeSpec stroke;
    stroke.color = color;
    stroke.width = width;
    stroke.dash = ArrowLineStyles::dashPattern(style);
    // Butt caps end each dash at its own length; round or square ones would eat into the gaps.
    stroke.cap = LineCap::butt;
    painter.strokePath(outline, stroke);
}

} // namespace vesk
