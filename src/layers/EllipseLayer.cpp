/*
 * Draws, hit-tests, moves and turns an ellipse stored as an unrotated rectangle plus an angle.
 * Drawing and bounds hand both to ShapeDrawing, while the hit test turns the point back instead of
 * turning the shape. Moving and turning copy the fields, change the copy and build a new layer
 * through make.
 */
#include "layers/EllipseLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"

#include <algorithm>

namespace vesk {

EllipseLayer::EllipseLayer(Fields fields, Base base)
    : DrawingLayer(ToolKind::ellipse, base), m_fields(std::move(fields)) {}

std::shared_ptr<const EllipseLayer> EllipseLayer::make(Fields fields, Base base) {
    return std::make_shared<const EllipseLayer>(std::move(fields), base);
}

void EllipseLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    QPainterPath path;
    path.addEllipse(standardized(f.rect));
    ShapeDrawing::draw(painter, *this, path, f.rect, f.rotation, ShapeDrawing::outlineOf(f));
}

QRectF EllipseLayer::bounds() const {
    return ShapeDrawing::frameBounds(*this, m_fields.rect, m_fields.strokeWidth, m_fields.rotation);
}

bool EllipseLayer::hitTest(QPointF point) const {
    const QRectF r = standardized(m_fields.rect);
    const double a = r.width() / 2, b = r.height() / 2;
    // The negated tests also reject a half axis that is not a number.
    if (!(a > 0) || !(b > 0))
        return false;
    // Half the stroke, but at least 4. An unrotated ellipse 100 wide with stroke 2 is hit 53 right
    // of its centre, since 53 / 54 is below 1.
    const double g = std::max(4.0, m_fields.strokeWidth / 2);
    const QPointF p = ShapeDrawing::unturned(point, m_fields.rect, m_fields.rotation);
    const double x = (p.x() - r.center().x()) / (a + g);
    const double y = (p.y() - r.center().y()) / (b + g);
    return x * x + y * y <= 1;
}

LayerPtr EllipseLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr EllipseLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const OrientedFrame frame = orientedSwappingFrame(f.rect, f.rotation, quarterTurns, mirrored, canvasSize);
    f.rect = frame.rect;
    f.rotation = frame.rotation;
    if (f.gradient)
        f.gradient->angle = orientedDirectionAngle(f.gradient->angle, quarterTurns, mirrored);
    // Made without keepingShadows, so the turned layer does not share this layer's shadow memo.
    return make(std::move(f), base());
}

} // namespace vesk
