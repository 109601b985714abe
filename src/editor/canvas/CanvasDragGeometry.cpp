/*
 * Turns pointer positions and offsets into new geometry: an arrow reshaped through a dragged
 * handle, or the rectangle of a layer, canvas or crop under a drag. The functions hold no state,
 * so a resize needs the frame as it was when the drag began together with the total offset, not
 * the last result. Both resize functions move the edges their handle number stands for, then
 * enforce a minimum side. Layer frames are finally rounded outward to whole pixels, while canvas
 * and crop rectangles pass through withinProjectLimits.
 */
#include "editor/canvas/CanvasDragGeometry.h"

#include "foundation/InputLimits.h"
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk::CanvasDragGeometry {
namespace {

// Handle numbers run clockwise from the top-left corner, so 0, 6 and 7 lie on the left edge. A
// corner passes one horizontal and one vertical test.
bool movesLeft(int k) { return k == 0 || k == 6 || k == 7; }
bool movesRight(int k) { return k == 2 || k == 3 || k == 4; }
bool movesTop(int k) { return k == 0 || k == 1 || k == 2; }
bool movesBottom(int k) { return k == 4 || k == 5 || k == 6; }

// Handle 0 gives the left and top edges, handle 1 the top alone. canvasHandleRect hands the result
// to withinProjectLimits so that only the dragged edges give way.
Qt::Edges edgesOf(int k) {
    Qt::Edges edges;
    edges.setFlag(Qt::LeftEdge, movesLeft(k));
    edges.setFlag(Qt::RightEdge, movesRight(k));
    edges.setFlag(Qt::TopEdge, movesTop(k));
    edges.setFlag(Qt::BottomEdge, movesBottom(k));
    return edges;
}

// The smallest rectangle of whole pixels holding `rect`, standardised first.
QRectF integral(const QRectF& rect) {
    const QRectF r = standardized(rect);
    if (!isFiniteRect(r))
        return r;
    // Rounding outward keeps the whole frame covered: edges at 1.2 and 4.5 become 1 and 5.
    const double left = std::floor(r.left()), top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

// One axis of a rectangle pulled within the limits: the moving ends only.
void limitAxis(double& low, double& high, bool lowMoves, bool highMoves) {
    // The low end is settled first because the high end is then measured from it. With high at 100
    // and low dragged to -300,000, the clamp gives -262,144 and the side limit raises that to
    // -262,044, one full side from high.
    const double side = InputLimits::kMaxPixelSide;
    if (lowMoves)
        low = std::max(std::clamp(low, -side, side), high - side);
    if (highMoves)
        high = std::min(high, low + side);
}

} // namespace

QRectF rectBetween(QPointF a, QPointF b) {
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y()));
}

std::shared_ptr<const ArrowLayer> arrowWithHandleAt(const ArrowLayer& arrow, CanvasHandles::ArrowHandleKind handle,
                                                    QPointF p) {
    using Kind = CanvasHandles::ArrowHandleKind;
    const auto& f = arrow.fields();
    const QPointF s = f.start, e = f.end;
    const auto& c1 = f.controlPoint;
    const auto& c2 = f.controlPoint2;
    // Bernstein weights of a cubic at t = 1/2 (1/8, 3/8) and t = 1/4 (27/64, 9/64, 1/64).
    switch (handle) {
    case Kind::start: return arrow.withStart(p);
    case Kind::end: return arrow.withEnd(p);
    case Kind::mid:
        // Without a second control point the curve is quadratic, and p = s/4 + c/2 + e/4 is solved
        // for c: from (0, 0) to (10, 0) through (5, 5) gives c = (5, 10).
        if (!c2)
            return arrow.withControlPoints(2 * p - (s + e) / 2, std::nullopt);
        // The cubic at t = 1/2 is solved for the first control point; the second stays put.
        return arrow.withControlPoints((p - 0.125 * s - 0.375 * *c2 - 0.125 * e) / 0.375, c2);
    case Kind::mid2: return arrow.withControlPoints(c1, p);
    case Kind::quarter1: {
        // Past this return at least one control point is set, so c1 can be read below whenever c2
        // is missing.
        if (!c1 && !c2)
            return arrow.withControlPoints(c1, c2);
        // The reflection is through the middle of the line from start to end. It is stored with
        // the result, so the arrow has both control points from then on.
        const QPointF last = c2 ? *c2 : s + e - *c1; // the first control point mirrored
        return arrow.withControlPoints((p - 0.421875 * s - 0.140625 * last - 0.015625 * e) / 0.421875, last);
    }
    case Kind::quarter2:
        // The second control point is the unknown here, so only the first has to exist.
        if (!c1)
            return arrow.withControlPoints(c1, c2);
        return arrow.withControlPoints(c1, (p - 0.015625 * s - 0.140625 * *c1 - 0.421875 * e) / 0.421875);
    }
    return arrow.withControlPoints(c1, c2);
}

// For example, 23° is about 1.53 steps, which rounds to 2 steps or 30°.
double snappedAngle(double radians) {
    const double step = std::numbers::pi / 12;
    return std::round(radians / step) * step;
}

// Undoes the turn that CanvasHandles::calloutTailPoints applies, given the same angle and centre.
QPointF unturned(QPointF point, double angle, QPointF centre) { return rotatedAbout(point, -angle, centre); }

QRectF layerResizeRect(int k, const QRectF& start, double dx, double dy) {
    const double n = kLayerMinSide;
    const double x = start.x(), y = start.y(), w = start.width(), h = start.height();
    double x2 = x, w2 = w, y2 = y, h2 = h;
    if (movesLeft(k)) {
        x2 = x + dx;
        w2 = w - dx;
    }
    if (movesRight(k))
        w2 += dx;
    if (movesTop(k)) {
        y2 = y + dy;
        h2 = h - dy;
    }
    if (movesBottom(k))
        h2 += dy;
    // The limit compares absolute values: an edge far enough past the opposite one gives a
    // negative side, which the standard form turns into a mirrored frame.
    if (std::abs(w2) < n) {
        // The opposite edge holds: on a frame from 0 to 100, moving the left edge by 95 leaves 5,
        // so the width becomes 12 and x2 88. A frame narrower than 12 is widened even by a handle
        // that moves only its top or bottom.
        w2 = n;
        if (movesLeft(k))
            x2 = x + w - n;
    }
    if (std::abs(h2) < n) {
        h2 = n;
        y2 = movesTop(k) ? y + h - n : y;
    }
    // Negative sides are resolved here: moving the left edge of a 0 to 100 frame by 120 gives x2 =
    // 120 and w2 = -20, which comes out as 100 to 120.
    return integral(QRectF(x2, y2, w2, h2));
}

QRectF canvasHandleRect(int k, const QRectF& original, double dx, double dy) {
    const double n = kCanvasMinSide;
    const double x = original.x(), y = original.y(), w = original.width(), h = original.height();
    double x2 = x, w2 = w, y2 = y, h2 = h;
    if (movesLeft(k)) {
        x2 = x + dx;
        w2 = w - dx;
    }
    if (movesRight(k))
        w2 += dx;
    if (movesTop(k)) {
        y2 = y + dy;
        h2 = h - dy;
    }
    if (movesBottom(k))
        h2 += dy;
    // Signed: an edge dragged past the opposite one stops 20 before it.
    if (w2 < n) {
        // Moving the left edge of a 0 to 100 canvas by 130 gives a width of -30, so it stops at x2
        // = 80 with the right edge still at 100.
        w2 = n;
        if (movesLeft(k))
            x2 = x + w - n;
    }
    if (h2 < n) {
        h2 = n;
        y2 = movesTop(k) ? y + h - n : y;
    }
    return withinProjectLimits(QRectF(x2, y2, w2, h2), edgesOf(k));
}

QRectF cropRect(QPointF start, QPointF p) {
    // The edges on the pointer's side move. A pointer level with the start counts as right or
    // bottom.
    Qt::Edges moving;
    moving.setFlag(p.x() < start.x() ? Qt::LeftEdge : Qt::RightEdge);
    moving.setFlag(p.y() < start.y() ? Qt::TopEdge : Qt::BottomEdge);
    return withinProjectLimits(rectBetween(start, p), moving);
}

QRectF withinProjectLimits(const QRectF& rect, Qt::Edges moving) {
    if (!isFiniteRect(rect))
        return rect;
    const bool left = moving.testFlag(Qt::LeftEdge), right = moving.testFlag(Qt::RightEdge);
    const bool top = moving.testFlag(Qt::TopEdge), bottom = moving.testFlag(Qt::BottomEdge);
    double x0 = rect.left(), x1 = rect.right(), y0 = rect.top(), y1 = rect.bottom();
    limitAxis(x0, x1, left, right);
    limitAxis(y0, y1, top, bottom);
    const bool limited = x0 != rect.left() || x1 != rect.right() || y0 != rect.top() || y1 != rect.bottom();
    // Unless an edge was pulled in, the rectangle's own sides are used, since subtracting the
    // edges could bring in rounding differences.
    double w = limited ? x1 - x0 : rect.width(), h = limited ? y1 - y0 : rect.height();
    const bool horizontal = left || right, vertical = top || bottom;
    const auto pixels = [](double a, double b) { return std::ceil(a) * std::ceil(b); };
    const double most = double(InputLimits::kMaxPixelCount);
    // Partly covered pixels count as whole ones. A rectangle without area, or with no moving edge,
    // skips this limit.
    if (w > 0 && h > 0 && pixels(w, h) > most && (horizontal || vertical)) {
        // The moving sides give way; a corner keeps the frame's proportions.
        if (horizontal && vertical) {
            // Scaling both sides by the root scales the area by the full ratio: at four times the
            // limit, each side is halved.
            const double f = std::sqrt(most / pixels(w, h));
            w = std::floor(w * f);
            h = std::floor(h * f);
        } else if (horizontal) {
            w = std::floor(most / std::ceil(h));
        } else {
            h = std::floor(most / std::ceil(w));
        }
        // Takes off what rounding may have left over the limit, one unit at a time; a corner drag
        // gives up width.
        while (pixels(w, h) > most && (horizontal ? w : h) > 1)
            (horizontal ? w : h) -= 1;
        // The edges that stay keep their place.
        if (left)
            x0 = x1 - w;
        if (top)
            y0 = y1 - h;
    } else if (!limited) {
        return rect;
    }
    return QRectF(x0, y0, w, h);
}

} // namespace vesk::CanvasDragGeometry
