/*
 * Works out an arrow's geometry from its fields and makes changed copies of it. The midpoint, the
 * sampling and the hit test of a bent arrow evaluate the curve through one method, so they agree
 * on its shape. Samples carry a running length, which lets drawing cut the shaft by distance along
 * the curve instead of by the parameter t. Edits, moves and turns copy the fields, change the copy
 * and build a new layer from it, so the arrow they are called on stays as it was.
 */
#include "layers/ArrowLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// Colours closer than this per sRGB component count as the same head colour.
constexpr double kColorTolerance = 0.001;

// The weights passed in here add up to 1, so the result shifts with its points when they are all
// moved alike.
QPointF mix(std::initializer_list<std::pair<double, QPointF>> terms) {
    QPointF sum;
    for (const auto& [w, p] : terms)
        sum += w * p;
    return sum;
}

} // namespace

ArrowLayer::ArrowLayer(Fields fields, Base base) : DrawingLayer(ToolKind::arrow, base), m_fields(std::move(fields)) {}

std::shared_ptr<const ArrowLayer> ArrowLayer::make(Fields fields, Base base) {
    return std::make_shared<const ArrowLayer>(std::move(fields), base);
}

// The copy is built on this layer's base(), so what the base holds is handed on instead of falling
// back to a default Base.
std::shared_ptr<const ArrowLayer> ArrowLayer::withFields(Fields fields) const { return make(std::move(fields), base()); }

// Weights the points by the Bernstein polynomials of degree 1, 2 or 3. For a quadratic from (0, 0)
// by (10, 20) to (20, 0), t = 0.5 gives the weights 0.25, 0.5 and 0.25 and so the point (10, 10).
QPointF ArrowLayer::curvePoint(double t) const {
    const Fields& f = m_fields;
    const double u = 1 - t;
    if (!f.controlPoint)
        return u * f.start + t * f.end;
    if (!f.controlPoint2)
        return mix({{u * u, f.start}, {2 * u * t, *f.controlPoint}, {t * t, f.end}});
    return mix({{u * u * u, f.start}, {3 * u * u * t, *f.controlPoint}, {3 * u * t * t, *f.controlPoint2}, {t * t * t, f.end}});
}

QPointF ArrowLayer::curveMidpoint() const { return curvePoint(0.5); }

std::optional<std::pair<QPointF, QPointF>> ArrowLayer::curveHandlePoints() const {
    const Fields& f = m_fields;
    if (!f.controlPoint)
        return std::nullopt;
    const QPointF c = *f.controlPoint;
    // These are the quadratic weights at t = 1/4 worked out: 0.75 * 0.75 = 0.5625, 2 * 0.75 * 0.25
    // = 0.375 and 0.25 * 0.25 = 0.0625. At t = 3/4 they run the other way round.
    if (!f.controlPoint2)
        return std::pair{mix({{0.5625, f.start}, {0.375, c}, {0.0625, f.end}}),
                         mix({{0.0625, f.start}, {0.375, c}, {0.5625, f.end}})};
    const QPointF d = *f.controlPoint2;
    // The cubic weights at t = 1/4 are 27/64, 27/64, 9/64 and 1/64, again reversed for t = 3/4.
    return std::pair{mix({{0.421875, f.start}, {0.421875, c}, {0.140625, d}, {0.015625, f.end}}),
                     mix({{0.015625, f.start}, {0.140625, c}, {0.421875, d}, {0.421875, f.end}})};
}

std::vector<ArrowLayer::CurveSample> ArrowLayer::sampleCurve() const {
    constexpr int kSegments = 72;
    std::vector<CurveSample> samples;
    samples.reserve(kSegments + 1);
    samples.push_back({m_fields.start, 0});
    double running = 0;
    for (int i = 1; i <= kSegments; ++i) {
        const QPointF p = curvePoint(static_cast<double>(i) / kSegments);
        // Adds up straight chords, so the length comes out slightly under that of a true curve.
        // The distances never decrease, which the search in pointAtDistance relies on.
        running += distance(samples.back().point, p);
        samples.push_back({p, running});
    }
    return samples;
}

double ArrowLayer::totalLength(std::span<const CurveSample> samples) {
    return samples.empty() ? 0.0 : samples.back().distance;
}

// Distances outside the curve stop at its first or last point. With samples at 0, 10 and 20, a
// distance of 14 falls in the second segment at t = 0.4.
QPointF ArrowLayer::pointAtDistance(double d, std::span<const CurveSample> samples) {
    if (samples.empty())
        return {};
    if (d <= 0)
        return samples.front().point;
    if (samples.size() == 1 || d >= samples.back().distance)
        return samples.back().point;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i].distance >= d) {
            const CurveSample& a = samples[i - 1];
            const CurveSample& b = samples[i];
            // Here a.distance < d <= b.distance, so t stays within 0 to 1; the floor keeps nearly
            // coincident samples from giving a tiny divisor.
            const double t = (d - a.distance) / std::max(1e-4, b.distance - a.distance);
            return a.point + t * (b.point - a.point);
        }
    }
    // Reached when no comparison above held, as with a distance that is not a number.
    return samples.back().point;
}

double ArrowLayer::startHeadLength() const {
    return std::max(m_fields.headSize * m_fields.startSize, 3.5 * m_fields.strokeWidth);
}

double ArrowLayer::endHeadLength() const {
    return std::max(m_fields.headSize * m_fields.endSize, 3.5 * m_fields.strokeWidth);
}

double ArrowLayer::outlineWidth() const {
    if (!m_fields.headOutlineWidth)
        return m_fields.strokeWidth;
    const double w = *m_fields.headOutlineWidth;
    // std::clamp would let a NaN through, so it is turned into the upper limit first.
    return std::isnan(w) ? 40.0 : std::clamp(w, 0.5, 40.0);
}

double ArrowLayer::outlineExtra() const {
    if (!m_fields.headOutline || !m_fields.headOutlineWidth)
        return 0;
    // A stroke lies half on each side of its path, so only half the surplus reaches outwards: an
    // outline of 10 on a stroke of 4 adds 3. A thinner outline adds nothing.
    return 0.5 * std::max(0.0, outlineWidth() - m_fields.strokeWidth);
}

// A head colour that is set but matches the shaft counts as none, which leaves draw free to fill
// shaft and heads as one shape.
bool ArrowLayer::hasDistinctHeadColor() const {
    return m_fields.headColor && m_fields.headColor->differsFrom(m_fields.color, kColorTolerance);
}

bool ArrowLayer::hasDistinctHeadOutlineColor(const CodableColor& headColor) const {
    return m_fields.headOutline && m_fields.headOutlineColor &&
           m_fields.headOutlineColor->differsFrom(headColor, kColorTolerance);
}

bool ArrowLayer::outlineDiffersInWidth() const {
    return m_fields.headOutline && std::abs(outlineWidth() - m_fields.strokeWidth) > 0.001;
}

bool ArrowLayer::outlineIsDashed() const {
    return m_fields.headOutline && m_fields.headOutlineStyle && ArrowLineStyles::isBroken(*m_fields.headOutlineStyle);
}

QRectF ArrowLayer::bounds() const {
    const Fields& f = m_fields;
    std::vector<QPointF> points{f.start, f.end};
    // A Bézier curve stays inside the hull of its points, so boxing the control points covers it
    // without sampling, though the box may be larger than the curve.
    if (f.controlPoint)
        points.push_back(*f.controlPoint);
    if (f.controlPoint2)
        points.push_back(*f.controlPoint2);
    const QRectF box = boundingBox(points);
    const QRectF sized(box.x(), box.y(), std::max(1.0, box.width()), std::max(1.0, box.height()));
    // Takes the longer of the two heads whatever headStyle says, so switching heads on or off
    // leaves the bounds alone.
    const double growth = std::max({3.5 * f.strokeWidth, f.headSize * f.startSize, f.headSize * f.endSize}) + outlineExtra();
    return rectGrown(sized, growth);
}

bool ArrowLayer::hitTest(QPointF p) const {
    const Fields& f = m_fields;
    // Thin arrows stay easy to grab: a stroke of 4 gives 8, a stroke of 10 gives 15.
    const double tolerance = std::max(8.0, 1.5 * f.strokeWidth);
    if (!isCurved()) {
        if (distanceToSegment(p, f.start, f.end) < tolerance)
            return true;
    } else {
        // The curve is tested as 32 chords, coarser than the 72 used for drawing; the tolerance
        // makes up for the small gap between chord and curve.
        constexpr int kSegments = 32;
        QPointF previous = f.start;
        for (int i = 1; i <= kSegments; ++i) {
            const QPointF next = curvePoint(static_cast<double>(i) / kSegments);
            if (distanceToSegment(p, previous, next) < tolerance)
                return true;
            previous = next;
        }
    }
    // Each head that is shown is hit as a disc around its tip, with the head's length as radius,
    // so points just beyond the tip count too.
    const double extra = outlineExtra();
    if (ArrowHeadStyles::hasEndHead(f.headStyle) &&
        distance(p, f.end) < std::max(3.5 * f.strokeWidth, f.headSize * f.endSize) + extra)
        return true;
    if (ArrowHeadStyles::hasStartHead(f.headStyle) &&
        distance(p, f.start) < std::max(3.5 * f.strokeWidth, f.headSize * f.startSize) + extra)
        return true;
    return false;
}

LayerPtr ArrowLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    const QPointF d(dx, dy);
    f.start += d;
    f.end += d;
    if (f.controlPoint)
        *f.controlPoint += d;
    if (f.controlPoint2)
        *f.controlPoint2 += d;
    return keepingShadows(withFields(std::move(f)), dx, dy);
}

// Only the points are mapped; widths and head sizes stay, and the start remains the start after a
// flip.
LayerPtr ArrowLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const auto map = [&](QPointF p) { return orientedPoint(p, quarterTurns, mirrored, canvasSize); };
    f.start = map(f.start);
    f.end = map(f.end);
    if (f.controlPoint)
        f.controlPoint = map(*f.controlPoint);
    if (f.controlPoint2)
        f.controlPoint2 = map(*f.controlPoint2);
    return withFields(std::move(f));
}

std::shared_ptr<const ArrowLayer> ArrowLayer::withStart(QPointF start) const {
    Fields f = m_fields;
    f.start = start;
    return withFields(std::move(f));
}

std::shared_ptr<const ArrowLayer> ArrowLayer::withEnd(QPointF end) const {
    Fields f = m_fields;
    f.end = end;
    return withFields(std::move(f));
}

// Both points are replaced together, so an empty argument clears that point; passing two empty
// ones straightens the arrow.
std::shared_ptr<const ArrowLayer> ArrowLayer::withControlPoints(std::optional<QPointF> first,
                                                               std::optional<QPointF> second) const {
    Fields f = m_fields;
    f.controlPoint = first;
    f.controlPoint2 = second;
    return withFields(std::move(f));
}

// A wider stroke can lengthen the heads as well, through the 3.5 times floor in their length.
std::shared_ptr<const ArrowLayer> ArrowLayer::withStrokeWidth(double width) const {
    Fields f = m_fields;
    f.strokeWidth = width;
    return withFields(std::move(f));
}

std::shared_ptr<const ArrowLayer> ArrowLayer::withColor(const CodableColor& color) const {
    Fields f = m_fields;
    f.color = color;
    return withFields(std::move(f));
}

std::shared_ptr<const ArrowLayer> ArrowLayer::withLineStyle(ArrowLineStyle style) const {
    Fields f = m_fields;
    f.lineStyle = style;
    return withFields(std::move(f));
}

std::shared_ptr<const ArrowLayer> ArrowLayer::withHeadStyle(ArrowHeadStyle style) const {
    Fields f = m_fields;
    f.headStyle = style;
    return withFields(std::move(f));
}

} // namespace vesk
