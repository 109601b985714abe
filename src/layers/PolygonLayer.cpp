/*
 * Computes the corners of a regular polygon or star and draws, measures and hit-tests the shape
 * from them. The corners from vertices() are unturned, and its users deal with rotation
 * differently: draw passes the angle on, bounds turns the corners, and hitTest turns the point
 * back. The constructor stores its fields as given, while the copies made by moving or orienting
 * limit the side count and inner ratio.
 */
#include "layers/PolygonLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {
namespace {

// Winding number of `polygon` about `p` (edges v(i) to v(i+1), the last joining the first).
int windingNumber(const std::vector<QPointF>& polygon, QPointF p) {
    int winding = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        const double side = (b.x() - a.x()) * (p.y() - a.y()) - (p.x() - a.x()) * (b.y() - a.y());
        // Counts the edges that a ray from the point toward larger x crosses, signed by their
        // direction. Each edge includes its end with the smaller y and leaves out the other, so a
        // corner where the outline carries on in the same vertical direction counts once, not
        // twice. Horizontal edges match neither test.
        if (a.y() <= p.y() && p.y() < b.y() && side > 0)
            ++winding;
        else if (b.y() <= p.y() && p.y() < a.y() && side < 0)
            --winding;
    }
    return winding;
}

double edgeDistance(QPointF p, QPointF a, QPointF b) {
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // The squared length is compared, so an edge shorter than 0.001 is measured as a single point.
    // All edges are like that when the rectangle has no width or no height, since the radius is
    // then 0.
    if (dx * dx + dy * dy < 1e-6)
        return distance(p, a);
    return distanceToSegment(p, a, b);
}

} // namespace

PolygonLayer::PolygonLayer(Fields fields, Base base)
    : DrawingLayer(ToolKind::polygon, base), m_fields(std::move(fields)) {}

std::shared_ptr<const PolygonLayer> PolygonLayer::make(Fields fields, Base base) {
    return std::make_shared<const PolygonLayer>(std::move(fields), base);
}

int PolygonLayer::clampedSides(int sides) { return std::clamp(sides, kMinSides, kMaxSides); }

// std::clamp would hand not-a-number back unchanged, hence the separate test.
double PolygonLayer::clampedInnerRatio(double ratio) { return std::isnan(ratio) ? 1.0 : std::clamp(ratio, 0.1, 1.0); }

std::vector<QPointF> PolygonLayer::vertices() const {
    const Fields& f = m_fields;
    std::vector<QPointF> points;
    // Protects the divisions by the side count and the cast to an unsigned size below.
    if (f.sides <= 0)
        return points;
    const QRectF r = standardized(f.rect);
    const QPointF c = r.center();
    const double radius = 0.5 * std::min(r.width(), r.height());
    const bool star = !(f.innerRatio >= 0.999999);
    const int count = star ? 2 * f.sides : f.sides;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // With y growing downward, the quarter turn subtracted here puts corner 0 at the top. Five
        // sides step by 72 degrees as a polygon and by 36 as a star, which has ten corners.
        const double angle = star ? i * std::numbers::pi / f.sides - std::numbers::pi / 2
                                  : i * 2 * std::numbers::pi / f.sides - std::numbers::pi / 2;
        // Odd corners of a star are the inner ones: radius 50 and ratio 0.5 put them 25 from the
        // centre.
        const double reach = (star && i % 2 == 1) ? f.innerRatio * radius : radius;
        points.emplace_back(c.x() + reach * std::cos(angle), c.y() + reach * std::sin(angle));
    }
    return points;
}

void PolygonLayer::draw(QPainter& painter, const QImage&) const {
    const std::vector<QPointF> corners = vertices();
    if (corners.empty())
        return;
    const Fields& f = m_fields;
    QPainterPath path;
    // The same rule as the nonzero winding test in hitTest, so the filled area and the clickable
    // area agree.
    path.setFillRule(Qt::WindingFill);
    path.addPolygon(QPolygonF(QList<QPointF>(corners.begin(), corners.end())));
    path.closeSubpath();
    ShapeDrawing::draw(painter, *this, path, f.rect, f.rotation, ShapeDrawing::outlineOf(f), {LineJoin::miter, 2});
}

QRectF PolygonLayer::bounds() const {
    std::vector<QPointF> corners = vertices();
    if (corners.empty())
        return {};
    // Turning the corners before boxing them keeps the box tight. Four sides at radius 50 span 100
    // x 100 unturned, but about 70.7 x 70.7 after a turn of pi/4.
    if (m_fields.rotation != 0) {
        const QPointF c = standardized(m_fields.rect).center();
        for (QPointF& p : corners)
            p = rotatedAbout(p, m_fields.rotation, c);
    }
    return rectGrown(boundingBox(corners), m_fields.strokeWidth + shadowReach());
}

bool PolygonLayer::hitTest(QPointF point) const {
    const std::vector<QPointF> corners = vertices();
    if (corners.empty())
        return false;
    const QPointF p = ShapeDrawing::unturned(point, m_fields.rect, m_fields.rotation);
    // The inside counts as a hit even when the shape has no fill.
    if (windingNumber(corners, p) != 0)
        return true;
    // Thin outlines stay easy to pick: a width of 6 still gives a margin of 4, and a width of 20
    // gives 10.
    const double g = std::max(4.0, m_fields.strokeWidth / 2);
    for (std::size_t i = 0; i < corners.size(); ++i)
        if (edgeDistance(p, corners[i], corners[(i + 1) % corners.size()]) <= g)
            return true;
    return false;
}

LayerPtr PolygonLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    f.sides = clampedSides(f.sides);
    f.innerRatio = clampedInnerRatio(f.innerRatio);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr PolygonLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const OrientedFrame frame =
        orientedTurningFrame(f.rect, f.rotation, quarterTurns, mirrored, canvasSize, AngleRule::rotation);
    f.rect = frame.rect;
    f.rotation = frame.rotation;
    // Mirroring alone changes the gradient angle, pi/6 becoming 5pi/6; the quarter turns go only
    // into the frame.
    if (f.gradient)
        f.gradient->angle = normalizedAngle(mirrored ? std::numbers::pi - f.gradient->angle : f.gradient->angle);
    f.sides = clampedSides(f.sides);
    f.innerRatio = clampedInnerRatio(f.innerRatio);
    return make(std::move(f), base());
}

} // namespace vesk
