#include "layers/PenLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <algorithm>
#include <numbers>

namespace vesk {

PenLayer::PenLayer(Fields fields, Base base) : DrawingLayer(ToolKind::pen, base), m_fields(std::move(fields)) {}

std::shared_ptr<const PenLayer> PenLayer::make(Fields fields, Base base) {
    return std::make_shared<const PenLayer>(std::move(fields), base);
}

QPainterPath PenLayer::strokePath() const {
    const std::vector<QPointF>& p = m_fields.points;
    QPainterPath path;
    if (p.size() < 2)
        return path;
    path.moveTo(p.front());
    if (m_fields.smoothCurves && p.size() >= 3) {
        for (std::size_t i = 1; i + 1 < p.size(); ++i)
            path.quadTo(p[i], (p[i] + p[i + 1]) / 2);
        path.lineTo(p.back());
    } else {
        for (std::size_t i = 1; i < p.size(); ++i)
            path.lineTo(p[i]);
    }
    return path;
}

void PenLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    // A single click of the pen leaves no mark.
    if (f.points.size() < 2)
        return;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(shadow());
    StrokeSpec stroke;
    stroke.color = f.color;
    stroke.width = f.strokeWidth;
    stroke.dash = ArrowLineStyles::dashPattern(f.lineStyle);
    stroke.cap = LineCaps::resolved(f.lineCap, f.lineStyle);
    stroke.join = f.lineJoin.value_or(LineJoin::round);
    stroke.miterLimit = 2;
    // Points that never leave the first one stroke no path in Qt; their cap still marks.
    if (allAtOnePoint(f.points))
        lp.strokePolyline(f.points, stroke);
    else
        lp.strokePath(strokePath(), stroke);
}

QRectF PenLayer::bounds() const {
    const Fields& f = m_fields;
    if (f.points.empty())
        return {};
    const double capFactor = f.lineCap == LineCap::square ? std::numbers::sqrt2 : 1.0;
    // Reported generously for miter joins, whatever the miter limit cuts off.
    const double joinFactor = f.lineJoin == LineJoin::miter ? 4.0 : 1.0;
    const double shadowReach = shadow() != ShadowStyle::none ? 6.0 : 0.0;
    return rectGrown(boundingBox(f.points), f.strokeWidth * 0.5 * std::max(capFactor, joinFactor) + shadowReach);
}

LayerPtr PenLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    for (QPointF& p : f.points)
        p += QPointF(dx, dy);
    return make(std::move(f), base());
}

LayerPtr PenLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    for (QPointF& p : f.points)
        p = orientedPoint(p, quarterTurns, mirrored, canvasSize);
    return make(std::move(f), base());
}

} // namespace vesk
