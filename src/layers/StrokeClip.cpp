#include "layers/StrokeClip.h"

#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace vesk {
namespace {
// Named apart, as a unity build may put other files' helpers beside these.
namespace strokeclip {

// How much of its radius a round cap or join is trusted to cover: the painter draws
// arcs as curves, which stay within a small fraction of the radius of a true circle.
constexpr double kArcTrust = 0.999;

struct Element {
    bool curve = false;
    QPointF c1, c2; // control points of a curve
    QPointF end;
};

struct Subpath {
    QPointF start;
    std::vector<Element> elements;

    QPointF from(std::size_t k) const { return k == 0 ? start : elements[k - 1].end; }
    bool closed() const { return elements.size() >= 2 && elements.back().end == start; }
    bool hasCurves() const {
        return std::any_of(elements.begin(), elements.end(), [](const Element& e) { return e.curve; });
    }
    QRectF bounds(std::size_t k) const {
        const Element& e = elements[k];
        if (!e.curve)
            return standardized(QRectF(from(k), e.end));
        const QPointF points[] = {from(k), e.c1, e.c2, e.end};
        return boundingBox(points);
    }
};

std::vector<Subpath> subpathsOf(const QPainterPath& path) {
    std::vector<Subpath> subpaths;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement: subpaths.push_back({QPointF(e), {}}); break;
        case QPainterPath::LineToElement: subpaths.back().elements.push_back({false, {}, {}, QPointF(e)}); break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount()) {
                subpaths.back().elements.push_back({true, QPointF(e), QPointF(path.elementAt(i + 1)),
                                                    QPointF(path.elementAt(i + 2))});
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement: break;
        }
    }
    return subpaths;
}

void append(QPainterPath& out, const Subpath& subpath, std::size_t first, std::size_t count) {
    out.moveTo(subpath.from(first));
    for (std::size_t k = first; k < first + count; ++k) {
        const Element& e = subpath.elements[k];
        if (e.curve)
            out.cubicTo(e.c1, e.c2, e.end);
        else
            out.lineTo(e.end);
    }
}

void appendWhole(QPainterPath& out, const Subpath& subpath) {
    if (subpath.elements.empty())
        out.moveTo(subpath.start);
    else
        append(out, subpath, 0, subpath.elements.size());
}

// The subpath turned so that it starts after element `k` (a closed subpath, cut open
// there; the elements keep their order round the loop).
Subpath rotatedAfter(const Subpath& subpath, std::size_t k) {
    Subpath out{subpath.elements[k].end, {}};
    const std::size_t n = subpath.elements.size();
    for (std::size_t i = 1; i <= n; ++i)
        out.elements.push_back(subpath.elements[(k + i) % n]);
    return out;
}

// Which elements must be kept: those whose widened bounds meet the area. An element
// left out lies, with both its ends and everything its caps and joins add there, beyond
// the reach of the stroke from the area, so the caps that now end the kept runs there
// cannot show either.
std::vector<bool> keptElements(const Subpath& subpath, const StrokeShape& shape, const QRectF& area) {
    std::vector<bool> kept(subpath.elements.size());
    for (std::size_t k = 0; k < kept.size(); ++k)
        kept[k] = rectGrown(subpath.bounds(k), shape.reach).intersects(area);
    return kept;
}

// The elements of a continuous stroke that meet the area, in runs; false when that is
// the whole subpath (appended as it was).
bool appendSolidPart(QPainterPath& out, const Subpath& subpath, const StrokeShape& shape, const QRectF& area) {
    const std::vector<bool> kept = keptElements(subpath, shape, area);
    const auto gap = std::find(kept.begin(), kept.end(), false);
    if (gap == kept.end()) {
        appendWhole(out, subpath);
        return false;
    }
    // A closed loop is cut open at a left-out element, so that no kept run is split at
    // the loop's start.
    const bool turn = subpath.closed();
    const Subpath walked = turn ? rotatedAfter(subpath, std::size_t(gap - kept.begin())) : subpath;
    const std::vector<bool> keep = turn ? keptElements(walked, shape, area) : kept;
    for (std::size_t k = 0; k < keep.size();) {
        if (!keep[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < keep.size() && keep[end])
            ++end;
        append(out, walked, k, end - k);
        k = end;
    }
    return true;
}

// True when every corner lies on the body of the segment a-b: between its ends and
// within `half` of its line.
bool onBody(QPointF a, QPointF b, double half, const std::array<QPointF, 4>& corners) {
    const double length = distance(a, b);
    if (!(length > 0))
        return false;
    const QPointF d = (b - a) / length;
    return std::all_of(corners.begin(), corners.end(), [&](QPointF c) {
        const QPointF v = c - a;
        const double along = v.x() * d.x() + v.y() * d.y();
        const double across = v.x() * d.y() - v.y() * d.x();
        return along >= 0 && along <= length && std::abs(across) <= half;
    });
}

bool inDisc(QPointF centre, double radius, const std::array<QPointF, 4>& corners) {
    return std::all_of(corners.begin(), corners.end(), [&](QPointF c) { return distance(c, centre) <= radius; });
}

// One element of a continuous stroke whose own stroke covers every corner, where the
// whole stroke covers them too; absent when there is none.
std::optional<QPainterPath> coveringPiece(const std::vector<Subpath>& subpaths, const StrokeShape& shape,
                                          const std::array<QPointF, 4>& corners) {
    const double disc = shape.halfWidth * kArcTrust;
    const bool roundCaps = shape.cap == LineCap::round;
    const bool roundJoins = shape.join == LineJoin::round;
    for (const Subpath& subpath : subpaths) {
        const std::size_t n = subpath.elements.size();
        const bool open = !subpath.closed();
        for (std::size_t k = 0; k < n; ++k) {
            const Element& e = subpath.elements[k];
            const QPointF a = subpath.from(k);
            QPainterPath piece(a);
            if (e.curve)
                piece.cubicTo(e.c1, e.c2, e.end);
            else
                piece.lineTo(e.end);
            // Every stroke covers the body of each of its segments.
            if (!e.curve && onBody(a, e.end, shape.halfWidth, corners))
                return piece;
            // The piece alone, with round caps, covers a disc at both its ends. The whole
            // stroke has one at the ends of an open subpath (its caps) and, with round
            // joins, at every other vertex.
            if (!roundCaps || !(distance(a, e.end) > 0))
                continue;
            const bool startCovered = (k == 0 && open) || roundJoins;
            const bool endCovered = (k + 1 == n && open) || roundJoins;
            if ((startCovered && inDisc(a, disc, corners)) || (endCovered && inDisc(e.end, disc, corners)))
                return piece;
        }
    }
    return std::nullopt;
}

// A subpath as a polyline with the length walked at every vertex; curves are flattened
// finely enough for `scale` device pixels a unit.
struct Walk {
    std::vector<QPointF> points;
    std::vector<double> at;
    std::vector<QPointF> along; // unit direction of each segment (zero for no length)

    double length() const { return at.back(); }
    // The point at `s` along the walk (exact on a segment that runs along an axis).
    QPointF pointAt(double s) const {
        const auto upper = std::upper_bound(at.begin(), at.end(), s);
        const std::size_t k = upper == at.begin() ? 0 : std::size_t(upper - at.begin()) - 1;
        if (k + 1 >= points.size())
            return points.back();
        return points[k] + along[k] * (s - at[k]);
    }
};

Walk walkOf(const Subpath& subpath, double scale) {
    Walk walk;
    if (subpath.hasCurves()) {
        QPainterPath alone;
        appendWhole(alone, subpath);
        // Flattened a quarter of a device pixel finer than the painter's own tolerance.
        const double fine = 4 * std::max(1.0, scale);
        const QList<QPolygonF> polygons = alone.toSubpathPolygons(QTransform::fromScale(fine, fine));
        if (!polygons.isEmpty())
            for (const QPointF p : polygons.front())
                walk.points.push_back(p / fine);
    } else {
        walk.points.push_back(subpath.start);
        for (const Element& e : subpath.elements)
            walk.points.push_back(e.end);
    }
    double s = 0;
    for (std::size_t k = 0; k < walk.points.size(); ++k) {
        if (k > 0) {
            const QPointF step = walk.points[k] - walk.points[k - 1];
            const double length = std::hypot(step.x(), step.y());
            walk.along.push_back(length > 0 ? step / length : QPointF());
            s += length;
        }
        walk.at.push_back(s);
    }
    return walk;
}

// The dash from `from` to `to` along the walk: a subpath of its own, through the vertices
// it passes (where the stroke joins as it did on the whole path).
void appendDash(QPainterPath& out, const Walk& walk, double from, double to) {
    out.moveTo(walk.pointAt(from));
    for (auto it = std::upper_bound(walk.at.begin(), walk.at.end(), from); it != walk.at.end() && *it < to; ++it)
        out.lineTo(walk.points[std::size_t(it - walk.at.begin())]);
    out.lineTo(walk.pointAt(to));
}

// The stretch of the segment from `a` along `d` (a unit vector) for `length` that lies
// in the rectangle, as distances from `a`; empty when it misses it.
std::pair<double, double> insideStretch(QPointF a, QPointF d, double length, const QRectF& rect) {
    double low = 0, high = length;
    const auto cut = [&](double p, double q) { // p t <= q
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            low = std::max(low, t);
        else
            high = std::min(high, t);
        return low <= high;
    };
    if (cut(-d.x(), a.x() - rect.left()) && cut(d.x(), rect.right() - a.x()) && cut(-d.y(), a.y() - rect.top()) &&
        cut(d.y(), rect.bottom() - a.y()))
        return {low, high};
    return {1, 0};
}

// The dashes of the walk that can reach the area: those that pass through the part of a
// segment lying within reach of it. The pattern starts afresh on every subpath.
void appendDashes(QPainterPath& out, const Walk& walk, const StrokeShape& shape, const std::optional<StrokeView>& view) {
    const double period = *shape.dashPeriod, on = shape.dashOn, length = walk.length();
    const std::size_t segments = walk.points.size() - 1;
    const QRectF reachable = view ? rectGrown(view->area, shape.reach) : QRectF();
    std::int64_t next = 0; // the first dash not yet laid
    for (std::size_t k = 0; k < segments; ++k) {
        const double begin = walk.at[k], end = walk.at[k + 1];
        if (!(end > begin))
            continue;
        double from = begin, to = end;
        if (view) {
            const auto [low, high] = insideStretch(walk.points[k], walk.along[k], end - begin, reachable);
            if (!(high >= low))
                continue;
            from = begin + low;
            to = begin + high;
        }
        // Every dash that overlaps the stretch, the one reaching into it from before
        // included.
        const auto first = std::max(next, std::int64_t(std::floor((from - on) / period)));
        for (std::int64_t dash = first; double(dash) * period <= to; ++dash) {
            const double start = double(dash) * period;
            const double stop = std::min(start + on, length);
            if (stop > from && stop > start)
                appendDash(out, walk, start, stop);
            next = dash + 1;
        }
    }
}

} // namespace strokeclip
} // namespace

StrokedPart strokedPart(const QPainterPath& path, const StrokeShape& shape, const std::optional<StrokeView>& view) {
    using namespace strokeclip;
    const bool dashed = shape.dashPeriod && *shape.dashPeriod > 0 && std::isfinite(*shape.dashPeriod) &&
                        shape.dashOn > 0 && shape.dashOn < *shape.dashPeriod;
    if (!dashed && !view)
        return {path, false};
    const std::vector<Subpath> subpaths = subpathsOf(path);

    if (dashed) {
        // Always laid here: the painter's own dasher skips the dashes beyond its clip
        // inexactly and gives up on long segments, so that the same stroke would come
        // out differently drawn whole and drawn a part at a time.
        QPainterPath out;
        for (const Subpath& subpath : subpaths) {
            const Walk walk = walkOf(subpath, shape.deviceScale);
            if (walk.points.size() >= 2)
                appendDashes(out, walk, shape, view);
        }
        return {out, true};
    }

    if (shape.halfWidth > 0)
        if (auto piece = coveringPiece(subpaths, shape, view->corners))
            return {*piece, false};
    QPainterPath out;
    bool changed = false;
    for (const Subpath& subpath : subpaths)
        changed = appendSolidPart(out, subpath, shape, view->area) || changed;
    // Nothing left out: the path itself, so that the painter sees what it always did.
    return {changed ? out : path, false};
}

} // namespace vesk
