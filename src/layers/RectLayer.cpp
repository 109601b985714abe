/*
 * Draws, measures and hit-tests a rectangle that may have rounded corners and a rotation. Drawing
 * and hit testing both take their radius from effectiveCornerRadius, so they follow the same
 * shape. Moving or orienting leaves this layer alone and returns a changed copy.
 */
#include "layers/RectLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"

#include <algorithm>

namespace vesk {

RectLayer::RectLayer(Fields fields, Base base) : DrawingLayer(ToolKind::rect, base), m_fields(std::move(fields)) {}

std::shared_ptr<const RectLayer> RectLayer::make(Fields fields, Base base) {
    return std::make_shared<const RectLayer>(std::move(fields), base);
}

double RectLayer::effectiveCornerRadius() const {
    const QRectF r = standardized(m_fields.rect);
    // A 100 x 40 rectangle with a stored radius of 30 is drawn with 20. The stored value stays 30,
    // so a larger rectangle can use it in full.
    return std::min(0.5 * std::min(r.width(), r.height()), m_fields.cornerRadius);
}

QPainterPath RectLayer::shapePath() const {
    return roundedRectPath(standardized(m_fields.rect), effectiveCornerRadius());
}

void RectLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    ShapeDrawing::draw(painter, *this, shapePath(), f.rect, f.rotation, ShapeDrawing::outlineOf(f));
}

QRectF RectLayer::bounds() const {
    return ShapeDrawing::frameBounds(*this, m_fields.rect, m_fields.strokeWidth, m_fields.rotation);
}

bool RectLayer::hitTest(QPointF point) const {
    const double radius = effectiveCornerRadius();
    // Unturned square corners need no path and no turning of the point.
    if (m_fields.rotation == 0 && radius == 0)
        return hitsGrownBounds(bounds(), point);
    // Turning the point back lets the tests below use an upright rectangle.
    const QPointF p = ShapeDrawing::unturned(point, m_fields.rect, m_fields.rotation);
    const QRectF area = rectGrown(m_fields.rect, std::max(4.0, m_fields.strokeWidth / 2));
    // The grown outline keeps the original radius, so its corners reach slightly further out than
    // the margin along the sides.
    if (radius > 0)
        return roundedRectPath(area, std::min(0.5 * std::min(area.width(), area.height()), radius)).contains(p);
    return rectContains(area, p);
}

LayerPtr RectLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    f.cornerRadius = ShapeDrawing::sanitizedCornerRadius(f.cornerRadius);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr RectLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const OrientedFrame frame = orientedSwappingFrame(f.rect, f.rotation, quarterTurns, mirrored, canvasSize);
    f.rect = frame.rect;
    f.rotation = frame.rotation;
    if (f.gradient)
        f.gradient->angle = orientedDirectionAngle(f.gradient->angle, quarterTurns, mirrored);
    f.cornerRadius = ShapeDrawing::sanitizedCornerRadius(f.cornerRadius);
    return make(std::move(f), base());
}

} // namespace vesk
