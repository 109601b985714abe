// Callout tails: where a tail leaves the body (a fixed edge midpoint, or with the
// automatic anchor a point on a rounded corner or the nearest edge), the triangle and
// arrow outlines, the implicit tail and the painting of one tail. Everything here is in
// the callout's unturned frame.
#include "layers/CalloutLayer.h"

#include "layers/ArrowPolygon.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {
namespace {

// Each tail tip becomes a point list through tailOutline, which both drawTail and hitsTail use, so
// the painted shape and the clickable shape agree. Triangles come from triangleTailPoints, which
// tries cornerTriangle first and falls back to a base on one edge. Arrows start at the point from
// tailAnchorPoint and get their width from effectiveTailSize. An absent or empty result means
// there is no tail to paint or hit. The methods only read the layer's fields, so they can be
// called in any order.
constexpr double kPi = std::numbers::pi;
// The widest half-angle of a corner triangle's base: 0.22 π.
constexpr double kMaxCornerHalfAngle = 0.6911503837897545;

// Left squared because nearestEdgePoint only compares distances, and the order is the same without
// the root.
double squaredDistance(QPointF a, QPointF b) {
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// Angles grow clockwise on screen because y points down, which matches the atan2 result used in
// cornerArcAnchor.
QPointF onCircle(QPointF centre, double radius, double angle) {
    return centre + radius * QPointF(std::cos(angle), std::sin(angle));
}

} // namespace

// Unset, the size is a tenth of the shorter side held within 8 to 18, so 100 gives 10 and 300
// gives 18. A stored size is capped at half the shorter side, but the floor of 6 is applied last
// and wins on tiny bodies: side 10 with size 20 gives 5, then 6.
double CalloutLayer::effectiveTailSize() const {
    const double s = shorterSide();
    if (!m_fields.tailSize)
        return std::min(std::max(0.1 * s, 8.0), 18.0);
    const double size = *m_fields.tailSize;
    // Without this test a NaN would come out as half the shorter side, because std::min keeps its
    // first argument when the comparison is false.
    if (std::isnan(size))
        return 6;
    return std::max(std::min(0.5 * s, size), 6.0);
}

// A stored size is returned as it is, with no range applied, unlike in effectiveTailSize. The
// default is 16% of the shorter side within 14 to 42, so 200 gives 32.
double CalloutLayer::triangleHalfWidth() const {
    if (m_fields.tailSize)
        return *m_fields.tailSize;
    return std::min(std::max(0.16 * shorterSide(), 14.0), 42.0);
}

// Clamping the tip to the rectangle gives the closest point on each edge, and the nearest of the
// four wins; this also works for a tip inside. For a 100 by 50 rectangle at the origin and tip
// (120, 60), bottom and right both offer (100, 50) at squared distance 500, and bottom is kept
// because it is tested earlier.
CalloutLayer::TailAnchor CalloutLayer::nearestEdgePoint(const QRectF& rect, QPointF tip) {
    const QRectF r = standardized(rect);
    const double cx = std::clamp(tip.x(), r.left(), r.right());
    const double cy = std::clamp(tip.y(), r.top(), r.bottom());
    const std::array<TailAnchor, 4> candidates{{
        {TailEdge::top, QPointF(cx, r.top())},
        {TailEdge::bottom, QPointF(cx, r.bottom())},
        {TailEdge::left, QPointF(r.left(), cy)},
        {TailEdge::right, QPointF(r.right(), cy)},
    }};
    // Strictly smaller wins, so a tie keeps the earlier candidate.
    TailAnchor best = candidates[0];
    double bestDistance = squaredDistance(best.point, tip);
    for (const TailAnchor& candidate : std::span(candidates).subspan(1)) {
        const double d = squaredDistance(candidate.point, tip);
        if (d < bestDistance) {
            best = candidate;
            bestDistance = d;
        }
    }
    return best;
}

// Absent unless the anchor is automatic, the shape has rounded corners, the radius exceeds 1 and
// the tip lies in a corner's zone. A zone is open outwards: it holds everything beyond the corner
// circle's centre in both directions, however far away.
std::optional<CalloutLayer::CornerArc> CalloutLayer::cornerArcAnchor(QPointF tip) const {
    if (m_fields.tailAnchor)
        return std::nullopt;
    if (m_fields.shape != CalloutShape::speechBubble && m_fields.shape != CalloutShape::roundedRect)
        return std::nullopt;
    const QRectF r = standardized(m_fields.rect);
    // Half the shorter side is the limit at which neighbouring corner circles meet.
    const double radius = std::min(0.5 * shorterSide(), effectiveCornerRadius());
    if (!(radius > 1))
        return std::nullopt;
    const double x = tip.x(), y = tip.y();
    QPointF centre;
    double start = 0, end = 0;
    TailEdge first{}, second{};
    if (x < r.left() + radius && y < r.top() + radius) {
        centre = QPointF(r.left() + radius, r.top() + radius);
        // `first` is the edge the arc touches at `start`, `second` the one at `end`; the choice of
        // edge below depends on this pairing.
        start = kPi, end = 1.5 * kPi, first = TailEdge::left, second = TailEdge::top;
    } else if (!(x > r.right() - radius)) {
        // Only tips left of the right-hand corner zones get here, so bottom left is the one corner
        // still possible.
        if (!(x < r.left() + radius && y > r.bottom() - radius))
            return std::nullopt;
        centre = QPointF(r.left() + radius, r.bottom() - radius);
        start = 0.5 * kPi, end = kPi, first = TailEdge::bottom, second = TailEdge::left;
    } else if (y < r.top() + radius) {
        centre = QPointF(r.right() - radius, r.top() + radius);
        // The end is 2π, not 0, so that start stays below end for the clamp and the midpoint.
        start = 1.5 * kPi, end = 2 * kPi, first = TailEdge::top, second = TailEdge::right;
    } else if (y > r.bottom() - radius) {
        centre = QPointF(r.right() - radius, r.bottom() - radius);
        start = 0, end = 0.5 * kPi, first = TailEdge::right, second = TailEdge::bottom;
    } else {
        return std::nullopt;
    }
    // atan2 yields -π to π while the ranges above run from 0 to 2π. A tip 10 right of and 10 above
    // the centre gives -π/4, which becomes 7π/4, inside the top right range.
    double angle = std::fmod(std::atan2(y - centre.y(), x - centre.x()), 2 * kPi);
    if (angle < 0)
        angle += 2 * kPi;
    // The zone tests already place the tip in this quadrant as seen from the centre, so the clamp
    // only absorbs rounding at the ends.
    angle = std::clamp(angle, start, end);
    const TailEdge edge = angle < (start + end) / 2 ? first : second;
    return CornerArc{{edge, onCircle(centre, radius, angle)}, centre, radius, angle, start, end};
}

// A fixed anchor wins and ignores the tip; otherwise a corner arc is preferred to the nearest
// edge.
CalloutLayer::TailAnchor CalloutLayer::tailAnchorPoint(QPointF tip) const {
    const QRectF r = standardized(m_fields.rect);
    if (m_fields.tailAnchor) {
        switch (*m_fields.tailAnchor) {
        case CalloutTailAnchor::top: return {TailEdge::top, QPointF(r.center().x(), r.top())};
        case CalloutTailAnchor::right: return {TailEdge::right, QPointF(r.right(), r.center().y())};
        case CalloutTailAnchor::bottom: return {TailEdge::bottom, QPointF(r.center().x(), r.bottom())};
        case CalloutTailAnchor::left: return {TailEdge::left, QPointF(r.left(), r.center().y())};
        case CalloutTailAnchor::automatic: break;
        }
    }
    if (const auto arc = cornerArcAnchor(tip))
        return arc->anchor;
    return nearestEdgePoint(r, tip);
}

// Gives a base that wraps a corner, either along the corner's arc or, where no arc applies, along
// the two edges that meet there. The second form needs a tip outside the rectangle in both x and
// y; other tips are left to the edge case in triangleTailPoints.
std::optional<std::array<QPointF, 3>> CalloutLayer::cornerTriangle(QPointF tip) const {
    if (m_fields.tailAnchor)
        return std::nullopt;
    const double t = triangleHalfWidth();
    if (const auto arc = cornerArcAnchor(tip)) {
        const double halfWidth = m_fields.tailSize ? *m_fields.tailSize : std::max(t, 0.86 * arc->radius);
        // An arc length divided by the radius is an angle: size 8 on radius 20 gives 0.4. Without
        // a stored size the quotient is at least 0.86, so the result is always the upper limit.
        const double u = std::clamp(halfWidth / arc->radius, 0.16, kMaxCornerHalfAngle);
        // Keeping both ends on the arc can make the base lopsided: an anchor 0.1 past the start
        // with u = 0.4 spans from the start to 0.5 past it.
        const double b1 = std::clamp(arc->angle - u, arc->rangeStart, arc->rangeEnd);
        const double b2 = std::clamp(arc->angle + u, arc->rangeStart, arc->rangeEnd);
        return std::array{onCircle(arc->centre, arc->radius, b1), tip, onCircle(arc->centre, arc->radius, b2)};
    }
    const QRectF r = standardized(m_fields.rect);
    const double x = tip.x(), y = tip.y();
    const bool beyondX = x < r.left() || x > r.right();
    const bool beyondY = y < r.top() || y > r.bottom();
    if (!(beyondX && beyondY))
        return std::nullopt;
    const double rounding = m_fields.shape == CalloutShape::rectangle ? 0.0 : 0.86 * effectiveCornerRadius();
    const double length = m_fields.tailSize ? *m_fields.tailSize : std::max(t, rounding);
    // The share of the side has the last word over the minimum of 8, so a width of 20 gives 6.8.
    // With width 200 and length 16 the result is 16.
    const double along = std::min(std::max(0.34 * r.width(), 4.0), std::max(length, 8.0));
    const double down = std::min(std::max(0.34 * r.height(), 4.0), std::max(length, 8.0));
    const bool left = x < r.left();
    const bool above = y < r.top();
    const double cornerX = left ? r.left() : r.right();
    const double cornerY = above ? r.top() : r.bottom();
    // Both base points run from the corner back along the body's edges, hence the sign flip for
    // left and above.
    const QPointF onHorizontal(cornerX + (left ? along : -along), cornerY);
    const QPointF onVertical(cornerX, cornerY + (above ? down : -down));
    return std::array{onHorizontal, tip, onVertical};
}

std::optional<std::array<QPointF, 3>> CalloutLayer::triangleTailPoints(QPointF tip) const {
    // Only an automatic anchor has corner triangles.
    if (auto corner = cornerTriangle(tip))
        return corner;
    const TailAnchor anchor = tailAnchorPoint(tip);
    // A tip this close to its anchor would give a sliver, so it counts as no tail. Corner
    // triangles have returned before this test.
    if (std::hypot(tip.x() - anchor.point.x(), tip.y() - anchor.point.y()) < 0.5)
        return std::nullopt;
    const QRectF r = standardized(m_fields.rect);
    // Keeps the base away from the rounded ends of the edge.
    const double margin = m_fields.shape == CalloutShape::rectangle
                              ? 0.0
                              : std::min(0.35 * effectiveCornerRadius(), 0.22 * shorterSide());
    const bool horizontal = anchor.edge == TailEdge::top || anchor.edge == TailEdge::bottom;
    const double edgeStart = horizontal ? r.left() : r.top();
    const double edgeEnd = horizontal ? r.right() : r.bottom();
    // Fits the base between the margins, with at least 4 allowed for very short edges. Edge 100
    // with margin 5 and half-width 16 gives 16, and its middle may then lie from 21 to 79.
    const double half = std::min(std::max((edgeEnd - edgeStart - 2 * margin) / 2, 4.0), triangleHalfWidth());
    const double low = edgeStart + margin + half, high = edgeEnd - margin - half;
    const double along = horizontal ? anchor.point.x() : anchor.point.y();
    // On a short edge the limits cross, which std::clamp does not permit, so the base is centred:
    // edge 6 without margin gives low 4, high 2 and middle 3.
    const double g = low <= high ? std::clamp(along, low, high) : (edgeStart + edgeEnd) / 2;
    switch (anchor.edge) {
    // For a tip outside the body, each case lists its points clockwise on screen.
    case TailEdge::top: return std::array{QPointF(g - half, r.top()), tip, QPointF(g + half, r.top())};
    case TailEdge::right: return std::array{QPointF(r.right(), g - half), tip, QPointF(r.right(), g + half)};
    case TailEdge::bottom: return std::array{QPointF(g + half, r.bottom()), tip, QPointF(g - half, r.bottom())};
    case TailEdge::left: return std::array{QPointF(r.left(), g + half), tip, QPointF(r.left(), g - half)};
    }
    return std::nullopt;
}

std::vector<QPointF> CalloutLayer::tailOutline(QPointF tip) const {
    switch (m_fields.tailStyle) {
    case CalloutTailStyle::none: return {};
    case CalloutTailStyle::triangle:
        if (const auto triangle = triangleTailPoints(tip))
            return {triangle->begin(), triangle->end()};
        return {};
    case CalloutTailStyle::arrow:
        if (const auto arrow = makeArrowPolygon(tailAnchorPoint(tip).point, tip, effectiveTailSize()))
            return {arrow->begin(), arrow->end()};
        return {};
    }
    return {};
}

// The tip comes last here, not second as in triangleTailPoints. With the middle at 100 the x
// values are 87, 113 and 98. The half-width 13 equals the tail size that oriented() stores when it
// makes this tail explicit.
std::array<QPointF, 3> CalloutLayer::implicitTailPoints() const {
    const QRectF r = standardized(m_fields.rect);
    const double bodyBottom = bodyRect().bottom();
    const double middle = r.center().x();
    return {QPointF(middle - 13, bodyBottom), QPointF(middle + 13, bodyBottom), QPointF(middle - 2, r.bottom())};
}

// Each product tells which side of an edge the point is on. Mixed signs mean outside, so either
// winding works, and a zero counts as on the edge.
bool CalloutLayer::triangleContains(const std::array<QPointF, 3>& t, QPointF p) {
    const auto cross = [](QPointF a, QPointF b, QPointF c) {
        return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
    };
    const double d1 = cross(t[0], t[1], p), d2 = cross(t[1], t[2], p), d3 = cross(t[2], t[0], p);
    // A corner that is not a number (from a damaged size) leaves every product not a
    // number, which no sign test would reject: such a triangle holds nothing.
    if (std::isnan(d1) || std::isnan(d2) || std::isnan(d3))
        return false;
    // A flat triangle (corners on one line) gives all-zero products for every point of
    // that whole line; only the part between its corners belongs to it. A true triangle
    // never holds a point outside its corners' box, so this costs it nothing.
    const auto [minX, maxX] = std::minmax({t[0].x(), t[1].x(), t[2].x()});
    const auto [minY, maxY] = std::minmax({t[0].y(), t[1].y(), t[2].y()});
    if (p.x() < minX || p.x() > maxX || p.y() < minY || p.y() > maxY)
        return false;
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// The point must already be in the unturned frame. Three points take the edge-inclusive test; an
// arrow goes through the filled path. The outline's stroke width does not widen the target.
bool CalloutLayer::hitsTail(QPointF tip, QPointF point) const {
    const std::vector<QPointF> outline = tailOutline(tip);
    if (outline.size() == 3)
        return triangleContains({outline[0], outline[1], outline[2]}, point);
    if (outline.empty())
        return false;
    return polygonPath(outline).contains(point);
}

QPainterPath CalloutLayer::polygonPath(std::span<const QPointF> points) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // front() and subspan(1) both require at least one point.
    if (points.empty())
        return path;
    path.moveTo(points.front());
    for (const QPointF& p : points.subspan(1))
        path.lineTo(p);
    path.closeSubpath();
    return path;
}

// Overwrites the stroke's dash and cap, leaving its colour, width and join to the caller.
void CalloutLayer::applyOutlineDash(ArrowLineStyle style, StrokeSpec& stroke) {
    stroke.dash = ArrowLineStyles::dashPattern(style);
    stroke.cap = style == ArrowLineStyle::dotted ? LineCap::round : LineCap::butt;
}

// draw() calls this before painting the body, so the body's fill and outline land on top of the
// tail's base edge, which is stroked here as part of the closed path.
void CalloutLayer::drawTail(LayerPainter& painter, QPointF tip) const {
    const std::vector<QPointF> outline = tailOutline(tip);
    if (outline.empty())
        return;
    const QPainterPath path = polygonPath(outline);
    painter.fillPath(path, m_fields.tailColor.value_or(m_fields.color));
    if (m_fields.outlineColor && m_fields.outlineWidth > 0) {
        StrokeSpec stroke;
        stroke.color = *m_fields.outlineColor;
        stroke.width = m_fields.outlineWidth;
        stroke.join = LineJoin::miter;
        applyOutlineDash(m_fields.tailLineStyle.value_or(m_fields.outlineStyle), stroke);
        painter.strokePath(path, stroke);
    }
}

} // namespace vesk
