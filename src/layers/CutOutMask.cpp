/*
 * Builds the outline of a cut-out band as a polygon. makeMaskPath takes the swing from amplitude
 * and the point count from segmentCount, then asks offsetsAt how far each edge departs from its
 * straight line at each step. Torn edges draw on noise, which is a fixed function of its input, so
 * the same arguments repeat the same tear. Density and depth are clamped where they are used, so
 * callers may pass raw values.
 */
#include "layers/CutOutMask.h"

#include "foundation/Localization.h"
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

QString CutOutEdgeStyles::displayName(CutOutEdgeStyle style) {
    switch (style) {
    case CutOutEdgeStyle::straight: return localized("Line");
    case CutOutEdgeStyle::torn: return localized("Torn");
    case CutOutEdgeStyle::zigzag: return localized("Zigzag");
    case CutOutEdgeStyle::wave: return localized("Wave");
    }
    return {};
}

namespace CutOutMask {
namespace {

// A clamp that reads a not-a-number value as the lower bound, so a damaged value still
// gives a usable edge.
double clampOrLow(double value, double low, double high) {
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

double frac(double y) { return y - std::floor(y); }

// Pseudo-random but repeatable: frac gives 0 up to but not including 1, which is stretched to the
// range from -1 to 1.
double hash(double v) { return 2 * frac(std::sin(v * 12.9898) * 43758.5453) - 1; }

double basePeriod(CutOutEdgeStyle style) {
    switch (style) {
    case CutOutEdgeStyle::torn: return 16;
    case CutOutEdgeStyle::zigzag: return 18;
    case CutOutEdgeStyle::wave: return 34;
    case CutOutEdgeStyle::straight: break;
    }
    return 0;
}

// Higher density shortens the cycle: torn at density 2 gives 16 / 2 = 8. Straight gives 0, so
// callers must not divide by it.
double period(CutOutEdgeStyle style, double density) { return basePeriod(style) / clampedDensity(density); }

// Rises from -1 at f = 0 to 1 at 0.5, then falls back to -1, so successive cycles join without a
// jump.
double triangle(double f) { return f < 0.5 ? 4 * f - 1 : 3 - 4 * f; }

struct EdgeOffsets {
    double first = 0;
    double second = 0;
};

EdgeOffsets offsetsAt(CutOutEdgeStyle style, double a, double q, double ph) {
    const double w = 2 * std::numbers::pi * q;
    switch (style) {
    case CutOutEdgeStyle::straight: return {};
    case CutOutEdgeStyle::zigzag: {
        const double t = triangle(frac(q));
        // Opposite signs make the edges mirror each other: at q = 0 both swing outwards, half a
        // cycle later both swing inwards.
        return {a * t, -a * t};
    }
    case CutOutEdgeStyle::wave: return {a * std::sin(w), a * std::sin(w + std::numbers::pi)};
    case CutOutEdgeStyle::torn: {
        // The two edges read different noise rows and shifted positions, so they tear
        // independently. The weights add up to 1.04, which is why the sums are clamped before
        // scaling by the amplitude.
        const double o1 = 0.66 * noise(0, ph + q) + 0.26 * noise(9, 2.35 * q + 1.7 * ph) + 0.08 * std::sin(5.1 * w + ph) +
                          0.04 * std::sin(8.7 * w + 1.9 * ph);
        const double o2 = 0.66 * noise(1, ph + q + 11.37) + 0.26 * noise(10, 2.35 * q + 1.7 * ph + 23.91) +
                          0.08 * std::sin(5.1 * w + ph + 1.7) + 0.04 * std::sin(8.7 * w + 1.9 * ph + 4.3);
        return {a * std::clamp(o1, -1.0, 1.0), a * std::clamp(o2, -1.0, 1.0)};
    }
    }
    return {};
}

} // namespace

double clampedDensity(double density) { return clampOrLow(density, 0.5, 3); }

double clampedDepth(double depth) { return clampOrLow(depth, 0.3, 2); }

// Blends the hashes of the whole numbers around z with a smooth step. For z = 2.5, u is 0.5 and
// the weight 0.25 * 2 = 0.5, halfway between them. At whole numbers the slope is zero, so
// neighbouring cells join smoothly.
double noise(double k, double z) {
    const double j = std::floor(z);
    const double u = z - j;
    const double a = hash(19.19 * k + j);
    const double b = hash(19.19 * k + j + 1);
    return a + (b - a) * u * u * (3 - 2 * u);
}

double amplitude(CutOutEdgeStyle edgeStyle, double thickness, double depth) {
    double base = 0;
    switch (edgeStyle) {
    case CutOutEdgeStyle::straight: base = 0; break;
    case CutOutEdgeStyle::torn: base = clampOrLow(0.09 * thickness, 2, 7); break;
    case CutOutEdgeStyle::zigzag: base = clampOrLow(0.3 * thickness, 2.5, 16); break;
    case CutOutEdgeStyle::wave: base = clampOrLow(0.26 * thickness, 2.5, 15); break;
    }
    // The cap keeps the edges from crossing: both swinging inwards use at most 0.88 of the
    // thickness. A zigzag 10 thick at depth 2 wants 3 * 2 = 6 and gets 4.4.
    return std::min(base * clampedDepth(depth), 0.44 * thickness);
}

int segmentCount(CutOutEdgeStyle edgeStyle, double length, double density) {
    if (edgeStyle == CutOutEdgeStyle::straight)
        return 1;
    double factor = 0, least = 0;
    switch (edgeStyle) {
    case CutOutEdgeStyle::torn: factor = 0.18, least = 1.25; break;
    case CutOutEdgeStyle::zigzag: factor = 0.34, least = 2; break;
    case CutOutEdgeStyle::wave: factor = 0.24, least = 2; break;
    case CutOutEdgeStyle::straight: break;
    }
    const double step = std::max(std::max(least, factor * period(edgeStyle, density)), 1.0);
    const double count = std::ceil(length / step);
    // Clamped while still a double, so that a huge or NaN count never reaches the integer cast. A
    // zigzag 600 long at density 1 has steps of 6.12 and gets 99 segments.
    return static_cast<int>(clampOrLow(count, 8, 2400));
}

QPainterPath makeMaskPath(const QRectF& rect, CutOutOrientation orientation, CutOutEdgeStyle edgeStyle,
                          double density, double depth) {
    const QRectF r = standardized(rect);
    const bool vertical = orientation == CutOutOrientation::vertical;
    const double length = vertical ? r.height() : r.width();
    const double thickness = vertical ? r.width() : r.height();
    const double a = amplitude(edgeStyle, thickness, depth);
    const int n = segmentCount(edgeStyle, length, density);
    // A short band still shows one full cycle. Straight is singled out because its period is zero.
    const double cycles = edgeStyle == CutOutEdgeStyle::straight ? 1.0
                                                                 : std::max(length / period(edgeStyle, density), 1.0);
    // The seed follows the band's place, so a band keeps its pattern while it stays put.
    const double seed = vertical ? 0.73 * r.left() + 0.017 * r.center().y() + 0.041 * r.width()
                                 : 0.73 * r.top() + 0.017 * r.center().x() + 0.041 * r.height();
    const double phase = 0.073 * seed;

    auto edgePoint = [&](int i, bool second) {
        const double t = static_cast<double>(i) / n;
        const EdgeOffsets o = offsetsAt(edgeStyle, a, cycles * t, phase);
        if (vertical)
            return QPointF((second ? r.right() + o.second : r.left() + o.first), r.top() + t * r.height());
        return QPointF(r.left() + t * r.width(), (second ? r.bottom() + o.second : r.top() + o.first));
    };

    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(edgePoint(0, false));
    for (int i = 1; i <= n; ++i)
        path.lineTo(edgePoint(i, false));
    // The second edge runs backwards, so the ends are joined by short sides and the outline does
    // not cross itself. Starting at n includes the far corner; a straight band, with n = 1, yields
    // just its four corners.
    for (int i = n; i >= 0; --i)
        path.lineTo(edgePoint(i, true));
    path.closeSubpath();
    return path;
}

} // namespace CutOutMask

} // namespace vesk
