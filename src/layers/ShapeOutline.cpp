/*
 * Paints a closed shape's fill and outline, and supplies the matching geometry for its bounds and
 * for hit testing. Drawing, turning a point back and computing bounds all pivot on the centre of
 * the standardized frame; they have to keep the same pivot, or a turned shape would be drawn in
 * one place and found in another.
 */
#include "layers/ShapeOutline.h"

#include "layers/DrawingLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

#include <cmath>

namespace vesk::ShapeDrawing {

void draw(QPainter& painter, const DrawingLayer& layer, const QPainterPath& shape, const QRectF& rect,
          double rotation, const ShapeOutline& outline, Join join) {
    LayerPainter lp(painter);
    lp.setAlpha(layer.opacity());
    lp.applyShadowStyle(layer);
    if (rotation != 0) {
        const QPointF centre = standardized(rect).center();
        lp.translate(centre.x(), centre.y());
        lp.rotate(rotation);
        lp.translate(-centre.x(), -centre.y());
    }
    if (outline.gradient)
        outline.gradient->fill(lp, shape, rect);
    else if (outline.fillColor)
        lp.fillPath(shape, *outline.fillColor);
    // Stroked after the fill, so the inner half of the line covers the fill's edge.
    StrokeSpec stroke;
    stroke.color = outline.color;
    stroke.width = outline.strokeWidth;
    stroke.dash = ArrowLineStyles::dashPattern(outline.lineStyle);
    stroke.join = join.join;
    stroke.miterLimit = join.miterLimit;
    lp.strokePath(shape, stroke);
}

QPointF unturned(QPointF point, const QRectF& rect, double rotation) {
    if (rotation == 0)
        return point;
    return rotatedAbout(point, -rotation, standardized(rect).center());
}

QRectF frameBounds(const DrawingLayer& layer, const QRectF& rect, double strokeWidth, double rotation) {
    // A stroke straddles its path, so a width of 4 adds only 2 on each side.
    const QRectF grown = rectGrown(rect, 0.5 * strokeWidth + layer.shadowReach());
    if (rotation == 0)
        return grown;
    return rotatedBoundingBox(grown, rotation, standardized(rect).center());
}

double sanitizedCornerRadius(double radius) { return std::isnan(radius) ? 0.0 : std::max(0.0, radius); }

} // namespace vesk::ShapeDrawing
