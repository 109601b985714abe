// Drawing of the arrow layer: a solid arrow with filled heads is one outline filled
// once, so that its shadow falls once over shaft and heads; every other arrow is a
// stroked shaft with heads of their own.
#include "layers/ArrowLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {
namespace {

// A head's sides run at 30 degrees to its axis, so a side of length 20 reaches 17.32 back along
// the axis and 10 out to either side.
constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;

// Positive in y-down coordinates when the outline runs clockwise on screen.
double signedArea(const QPolygonF& polygon) {
    // Shoelace sum; the modulo joins the last point to the first, so the polygon need not repeat
    // its first point. The square (0, 0), (1, 0), (1, 1), (0, 1) gives +1.
    double sum = 0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

// A full circle turning the same way as `polygon`, so that under the non-zero rule the
// two add up instead of cancelling where they overlap.
void addDiscLike(QPainterPath& path, QPointF centre, double radius, const QPolygonF& polygon) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double sweep = signedArea(polygon) > 0 ? -360 : 360; // Qt's positive sweep turns counter-clockwise
    // Starts a new subpath on the circle; without it arcTo would draw a line from the path's
    // current position to the arc.
    path.arcMoveTo(box, 0);
    path.arcTo(box, 0, sweep);
    path.closeSubpath();
}

QPainterPath closedPath(const QPolygonF& polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    // addPolygon leaves the subpath open, and a stroked hollow head would lack its last edge.
    path.closeSubpath();
    return path;
}

// `direction` is the way the tip points, and both rear corners lie `length` from the tip, which
// makes the triangle equilateral. A tip at (100, 0) with direction 0 and length 20 puts them at
// (82.68, 10) and (82.68, -10).
QPainterPath triangleHead(QPointF tip, double direction, double length) {
    constexpr double sixth = std::numbers::pi / 6;
    return closedPath(QPolygonF{
        tip,
        tip - length * QPointF(std::cos(direction - sixth), std::sin(direction - sixth)),
        tip - length * QPointF(std::cos(direction + sixth), std::sin(direction + sixth)),
    });
}

// The five-point head of a curved arrow, notched where it meets the shaft.
QPainterPath notchedHead(QPointF tip, double direction, double length, double halfWidth) {
    const double depth = std::max(1.0, kCos30 * length);
    const double halfBase = std::max(1.35 * halfWidth, kSin30 * length);
    // The neck lies half a shaft width nearer the tip than the wings, which forms the notch. With
    // length 20 and halfWidth 2 the wings are 17.32 back and the neck 15.32, the distance by which
    // draw normally trims a curved shaft.
    const double neck = std::max(0.0, depth - halfWidth);
    const QPointF along(std::cos(direction), std::sin(direction));
    const QPointF side(-std::sin(direction), std::cos(direction));
    const auto at = [&](double back, double offset) { return tip - back * along + offset * side; };
    return closedPath(QPolygonF{at(neck, halfWidth), at(depth, halfBase), at(0, 0), at(depth, -halfBase),
                                at(neck, -halfWidth)});
}

} // namespace

// Straight arrows leave by one of two returns, as a single fill or as shaft plus heads; the rest
// of the method is for curved ones. Where the parts are separate the shaft goes first, so that the
// heads lie over its ends.
void ArrowLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);

    const CodableColor headColor = f.headColor.value_or(f.color);
    const bool distinctHead = hasDistinctHeadColor();
    const double hw = f.strokeWidth / 2;
    const StrokeSpec shaft{f.color, f.strokeWidth, ArrowLineStyles::dashPattern(f.lineStyle),
                           LineCaps::resolved(f.lineCap, f.lineStyle)};
    const bool hasStart = ArrowHeadStyles::hasStartHead(f.headStyle);
    const bool hasEnd = ArrowHeadStyles::hasEndHead(f.headStyle);

    const auto drawHead = [&](const QPainterPath& head, const CodableColor& filledColor) {
        if (!f.headOutline) {
            lp.fillPath(head, filledColor);
            return;
        }
        StrokeSpec outline = shaft;
        // The outline starts as a copy of the shaft's stroke, whose dashes must not carry over: a
        // hollow head is dashed only by its own headOutlineStyle.
        outline.dash.reset();
        outline.color = distinctHead ? headColor : f.color;
        if (outlineDiffersInWidth())
            outline.width = outlineWidth();
        if (hasDistinctHeadOutlineColor(headColor))
            outline.color = *f.headOutlineColor;
        if (outlineIsDashed()) {
            outline.dash = ArrowLineStyles::dashPattern(*f.headOutlineStyle);
            if (*f.headOutlineStyle == ArrowLineStyle::dotted)
                outline.cap = LineCap::round;
        }
        lp.strokePath(head, outline);
    };

    if (!isCurved()) {
        const double length = distance(f.start, f.end);
        // Without a length there is no direction for the heads, so nothing is drawn. The negated
        // test also catches NaN.
        if (!(length > 0))
            return;
        const double theta = std::atan2(f.end.y() - f.start.y(), f.end.x() - f.start.x());
        const QPointF dir(std::cos(theta), std::sin(theta));
        const QPointF side(-std::sin(theta), std::cos(theta));
        const auto at = [&](double u, double v) { return f.start + u * dir + v * side; };

        // One outline has one colour and one head length for both ends, so distinct head colours,
        // hollow heads or sizes more than 0.05 apart need separate parts.
        const bool singleShape = f.lineStyle == ArrowLineStyle::solid && f.headStyle != ArrowHeadStyle::none &&
                                 !f.headOutline && !distinctHead &&
                                 !(f.headStyle == ArrowHeadStyle::both && std::abs(f.startSize - f.endSize) > 0.05);
        if (singleShape) {
            const double headLength = f.headStyle == ArrowHeadStyle::start ? startHeadLength() : endHeadLength();
            const double d = kCos30 * headLength;
            // On short arrows two heads may take 44% of the length each and a lone head 85%, so
            // some shaft stays visible.
            const double share = f.headStyle == ArrowHeadStyle::both ? 0.44 : 0.85;
            const double depth = std::min(share * length, d);
            // The half base shrinks with the depth and so keeps the head's angle. On an arrow of
            // length 10, a lone head of length 20 gets depth 8.5 instead of 17.32, and half base
            // 4.91 instead of 10.
            const double hb = d > 0 ? kSin30 * headLength * depth / d : 0;
            QPolygonF outline;
            std::optional<QPointF> disc;
            if (f.headStyle == ArrowHeadStyle::end) {
                // The shaft's edge runs hw past the wings towards the tip, which notches the head;
                // the cap keeps it from passing the tip.
                const double n = std::min(length - depth + hw, length);
                outline = {at(0, -hw), at(n, -hw), at(length - depth, -hb), at(length, 0),
                           at(length - depth, hb), at(n, hw), at(0, hw)};
                // The outline ends flat at the tail, and a disc of the shaft's width rounds it
                // off. With two heads neither end needs one.
                disc = f.start;
            } else if (f.headStyle == ArrowHeadStyle::start) {
                const double n = std::min(depth + hw, length);
                outline = {at(0, 0), at(depth, -hb), at(n, -hw), at(length, -hw), at(length, hw), at(n, hw), at(depth, hb)};
                disc = f.end;
            } else {
                // The notch is at most as deep as the wings stand out beyond the shaft, and
                // vanishes when they do not. With length 100, head length 20 and hw 2, g is 2, k1
                // is 19.32 and k2 is 84.68. Both necks stop at the middle, so they cannot cross.
                const double g = std::max(0.0, std::min(hw, hb - hw));
                const double k1 = std::min(depth + g, length / 2);
                const double b2 = length - depth;
                const double k2 = std::min(length, std::max(length / 2, b2 + g));
                outline = {at(0, 0), at(depth, -hb), at(k1, -hw), at(k2, -hw), at(b2, -hb),
                           at(length, 0), at(b2, hb), at(k2, hw), at(k1, hw), at(depth, hb)};
            }
            QPainterPath path = closedPath(outline);
            if (disc)
                addDiscLike(path, *disc, hw, outline);
            lp.fillPath(path, f.color);
            return;
        }

        const double endDepth = hasEnd ? kCos30 * endHeadLength() : 0;
        const double startDepth = hasStart ? kCos30 * startHeadLength() : 0;
        // The shaft stops at the head's base, so it does not show inside a hollow head. An end
        // whose head is as deep as the whole arrow is long is left untrimmed.
        const QPointF from = (startDepth > 0 && startDepth < length) ? f.start + startDepth * dir : f.start;
        const QPointF to = (endDepth > 0 && endDepth < length) ? f.end - endDepth * dir : f.end;
        QPainterPath line(from);
        line.lineTo(to);
        lp.strokePath(line, shaft);
        const CodableColor filled = distinctHead ? headColor : f.color;
        if (hasEnd)
            drawHead(triangleHead(f.end, theta, endHeadLength()), filled);
        if (hasStart)
            drawHead(triangleHead(f.start, theta + std::numbers::pi, startHeadLength()), filled);
        return;
    }

    const std::vector<CurveSample> samples = sampleCurve();
    const double total = totalLength(samples);
    // Trimming hw less than the head's depth brings the shaft up to the notch, so no gap opens
    // there.
    double endTrim = hasEnd ? std::max(0.0, kCos30 * endHeadLength() - hw) : 0;
    double startTrim = hasStart ? std::max(0.0, kCos30 * startHeadLength() - hw) : 0;
    endTrim = std::min(endTrim, 0.45 * total);
    startTrim = std::min(startTrim, 0.45 * total);
    const double trims = endTrim + startTrim;
    // Short curves shrink both trims in proportion to keep one unit of shaft. With a total of 8
    // and trims of 3.6 each, k is 7 / 7.2 and both become 3.5.
    if (trims > total - 1) {
        const double k = std::max(0.0, total - 1) / std::max(1e-4, trims);
        endTrim *= k;
        startTrim *= k;
    }
    const double s0 = std::clamp(startTrim, 0.0, total);
    const double s1 = std::clamp(total - endTrim, 0.0, total);
    // With half a unit or less remaining, the shaft is skipped and only the heads are drawn.
    if (s1 > s0 + 0.5) {
        QPainterPath path(pointAtDistance(s0, samples));
        for (const CurveSample& sample : samples)
            if (sample.distance > s0 && sample.distance < s1)
                path.lineTo(sample.point);
        path.lineTo(pointAtDistance(s1, samples));
        lp.strokePath(path, shaft);
    }
    // A Bézier curve leaves and arrives along the lines to its nearest control points, so these
    // give the heads' directions. controlPoint is set here, since straight arrows have returned;
    // the added half turn makes the start head point away from the curve.
    const QPointF endFrom = f.controlPoint2.value_or(*f.controlPoint);
    const double endDirection = std::atan2(f.end.y() - endFrom.y(), f.end.x() - endFrom.x());
    const double startDirection =
        std::atan2(f.controlPoint->y() - f.start.y(), f.controlPoint->x() - f.start.x()) + std::numbers::pi;
    const auto curvedHead = [&](QPointF tip, double direction, double length) {
        if (f.headOutline)
            drawHead(triangleHead(tip, direction, length), headColor);
        else
            drawHead(notchedHead(tip, direction, length, hw), headColor);
    };
    if (hasEnd)
        curvedHead(f.end, endDirection, endHeadLength());
    if (hasStart)
        curvedHead(f.start, startDirection, startHeadLength());
}

} // namespace vesk
