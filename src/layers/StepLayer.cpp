/*
 * Builds, measures, paints and hit-tests a numbered badge. The badge frame is derived from the
 * centre and radius, and the outline path from that frame, so painting, bounds and hit testing
 * share one geometry. The label is laid out on first use and cached, which holds good because the
 * fields do not change after construction. Moving or reorienting the badge yields a new layer.
 */
#include "layers/StepLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// Cleaning the width once here lets draw() and bounds() use it unchecked: -3 becomes 0, which
// means no outline and no growth of the bounds.
StepLayer::StepLayer(Fields fields, Base base) : DrawingLayer(ToolKind::step, base), m_fields(std::move(fields)) {
    m_fields.outlineWidth = std::isnan(m_fields.outlineWidth) ? 0.0 : std::max(0.0, m_fields.outlineWidth);
}

std::shared_ptr<const StepLayer> StepLayer::make(Fields fields, Base base) {
    return std::make_shared<const StepLayer>(std::move(fields), base);
}

// Each character after the first takes off 0.18, with a floor of 0.55. At radius 16, "100" gives
// 16 * 0.64 = 10.24, and "1000" would give 0.46, so the floor makes it 8.8. A minus sign counts as
// a character.
double StepLayer::labelFontSize() const {
    const auto count = label().size();
    const double factor = count < 2 ? 1.0 : std::max(1 - 0.18 * static_cast<double>(count - 1), 0.55);
    return m_fields.radius * factor;
}

// The once-flag lets several threads draw the same const layer while the label is laid out a
// single time. The returned reference, and the font that labelFont() takes from it, live only as
// long as this layer.
const StepLayer::Label& StepLayer::laidLabel() const {
    std::call_once(m_labelOnce, [this] {
        TextAttributes attributes;
        // The label is never italic.
        attributes.font = resolveTextFont(labelFontSize(), m_fields.fontWeight, m_fields.fontFamily, false);
        m_label.reset(new Label{attributes.font, TextBlock(label(), attributes)});
    });
    return *m_label;
}

const LayoutFont& StepLayer::labelFont() const { return laidLabel().font; }

// The teardrop's extra 0.35r lies wholly on the right, so `center` is not the middle of its frame.
QRectF StepLayer::badgeFrame() const {
    const double r = m_fields.radius;
    const double width = m_fields.shape == StepShape::teardrop ? 2.35 * r : 2 * r;
    return {m_fields.center.x() - r, m_fields.center.y() - r, width, 2 * r};
}

// Unset, the radius is 0.3r but at least 2 and never above r: 16 gives 4.8, 5 gives 2, 1 gives 1.
double StepLayer::roundedCornerRadius() const {
    const double r = m_fields.radius;
    if (!m_fields.cornerRadius)
        return std::min(std::max(0.3 * r, 2.0), r);
    const double requested = std::isnan(*m_fields.cornerRadius) ? 0.0 : *m_fields.cornerRadius;
    return std::min(r, std::max(requested, 0.0));
}

QPainterPath StepLayer::teardropPath(const QRectF& frame) {
    const QRectF f = standardized(frame);
    const double h = f.height() / 2;
    // The round part is placed by height alone, so extra width only lengthens the point. For
    // radius 16 centred on 0, c is 0 and the tip is at 21.6.
    const double c = f.left() + h;
    const double m = f.center().y();
    const double maxX = f.right(), minX = f.left(), minY = f.top(), maxY = f.bottom();
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(maxX, m);
    path.cubicTo(QPointF(c + 0.72 * h, m + 0.58 * h), QPointF(c + 0.56 * h, maxY), QPointF(c, maxY));
    path.cubicTo(QPointF(c - 0.55 * h, maxY), QPointF(minX, m + 0.55 * h), QPointF(minX, m));
    path.cubicTo(QPointF(minX, m - 0.55 * h), QPointF(c - 0.55 * h, minY), QPointF(c, minY));
    path.cubicTo(QPointF(c + 0.56 * h, minY), QPointF(c + 0.72 * h, m - 0.58 * h), QPointF(maxX, m));
    path.closeSubpath();
    return path;
}

QPainterPath StepLayer::badgePath(const QRectF& frame) const {
    const QRectF f = standardized(frame);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    switch (m_fields.shape) {
    case StepShape::circle: path.addEllipse(f); break;
    case StepShape::square: path.addRect(f); break;
    case StepShape::roundedSquare: return roundedRectPath(f, roundedCornerRadius());
    case StepShape::teardrop: return teardropPath(f);
    }
    return path;
}

void StepLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    const QPainterPath path = badgePath(badgeFrame());
    lp.fillPath(path, f.color);
    // A hairline of the fill colour closes the antialiased seam between fill and outline.
    StrokeSpec edge;
    edge.color = f.color;
    edge.width = 1;
    lp.strokePath(path, edge);
    if (f.outlineWidth > 0) {
        StrokeSpec outline;
        outline.color = f.outlineColor;
        outline.width = f.outlineWidth;
        outline.dash = ArrowLineStyles::dashPattern(f.outlineStyle);
        // Butt caps keep dashes at their pattern length; other caps would run into the gaps.
        outline.cap = LineCap::butt;
        lp.strokePath(path, outline);
    }
    const Label& laid = laidLabel();
    const QSizeF size = laid.block.size();
    // Centring on `center` rather than on the frame keeps the label in the teardrop's round part.
    const QPointF origin = f.center - QPointF(size.width() / 2, size.height() / 2);
    laid.block.paint(lp, origin, f.textColor.toQColor(), false);
}

// The outline straddles the path, so only half its width lies outside.
QRectF StepLayer::bounds() const {
    return rectGrown(badgeFrame(), m_fields.outlineWidth / 2 + shadowReach());
}

// The slack is 4 units, so a circle of radius 16 is hit up to 20 from its centre. The square goes
// by bounds() instead, which includes outline and shadow reach.
bool StepLayer::hitTest(QPointF point) const {
    switch (m_fields.shape) {
    case StepShape::circle: return distance(point, m_fields.center) <= m_fields.radius + 4;
    case StepShape::square: return hitsGrownBounds(bounds(), point);
    case StepShape::roundedSquare: return roundedRectPath(rectGrown(badgeFrame(), 4), roundedCornerRadius()).contains(point);
    case StepShape::teardrop: return teardropPath(rectGrown(badgeFrame(), 4)).contains(point);
    }
    return false;
}

LayerPtr StepLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.center += QPointF(dx, dy);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr StepLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    // Badges stay upright; only their place follows the image.
    const QPointF moved = orientedPoint(m_fields.center, quarterTurns, mirrored, canvasSize);
    // Expressing the move as an offset reuses offsetBy(), including its shadow handling.
    return offsetBy(moved.x() - m_fields.center.x(), moved.y() - m_fields.center.y());
}

} // namespace vesk
