/*
 * Keeps a straight segment as plain fields and answers drawing, bounds and hit tests from them.
 * Moving and orienting copy the fields, change both end points and build a new layer, so the
 * existing one stays as it was. Drawing passes the segment to a LayerPainter as one stroke, after
 * the opacity and shadow it is drawn with are set.
 */
#include "layers/LineLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

LineLayer::LineLayer(Fields fields, Base base) : DrawingLayer(ToolKind::line, base), m_fields(std::move(fields)) {}

std::shared_ptr<const LineLayer> LineLayer::make(Fields fields, Base base) {
    return std::make_shared<const LineLayer>(std::move(fields), base);
}

void LineLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    const StrokeSpec stroke{f.color, f.strokeWidth, ArrowLineStyles::dashPattern(f.lineStyle),
                            LineCaps::resolved(f.lineCap, f.lineStyle)};
    // Points rather than a path, so that a line whose ends coincide still shows as a dot with
    // round or square caps.
    const QPointF ends[] = {f.start, f.end};
    lp.strokePolyline(ends, stroke);
}

QRectF LineLayer::bounds() const {
    const Fields& f = m_fields;
    const QRectF spanned(std::min(f.start.x(), f.end.x()), std::min(f.start.y(), f.end.y()),
                         std::abs(f.end.x() - f.start.x()), std::abs(f.end.y() - f.start.y()));
    // The corner of a square cap lies half a width along and half a width across from the end
    // point, so on a diagonal line it reaches 0.5 * width * sqrt(2): 7.07 for a width of 10,
    // against 5 for the other caps.
    const double capFactor = f.lineCap == LineCap::square ? std::numbers::sqrt2 : 1.0;
    return rectGrown(spanned, 0.5 * f.strokeWidth * capFactor + shadowReach());
}

bool LineLayer::hitTest(QPointF point) const {
    // Measured from the centre line: a width of 3 gives 8, a width of 10 gives 20.
    const double tolerance = std::max(8.0, 2 * m_fields.strokeWidth);
    return distanceToSegment(point, m_fields.start, m_fields.end) < tolerance;
}

LayerPtr LineLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.start += QPointF(dx, dy);
    f.end += QPointF(dx, dy);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr LineLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    f.start = orientedPoint(f.start, quarterTurns, mirrored, canvasSize);
    f.end = orientedPoint(f.end, quarterTurns, mirrored, canvasSize);
    return make(std::move(f), base());
}

} // namespace vesk
