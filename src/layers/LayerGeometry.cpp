/*
 * Stateless functions over rectangles, points and angles. Those that work with a rectangle's edges
 * or corners first pass it through standardized, so callers may hand in negative sizes. A turned
 * rectangle is measured by turning its corners with rotatedAbout and boxing them with boundingBox,
 * while rotationAbout expresses the same turn as a matrix.
 */
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {

bool isFiniteRect(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

QRectF standardized(const QRectF& rect) {
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    // With a negative width the origin is the right edge: x 10 with width -4 becomes x 6 with
    // width 4. A not-a-number size fails the test and passes through unchanged.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return {x, y, w, h};
}

bool rectContains(const QRectF& rect, QPointF point) {
    const QRectF r = standardized(rect);
    return point.x() >= r.left() && point.x() < r.left() + r.width() && point.y() >= r.top() &&
           point.y() < r.top() + r.height();
}

QRectF rectInset(const QRectF& rect, double dx, double dy) {
    const QRectF r = standardized(rect);
    const double w = r.width() - 2 * dx;
    const double h = r.height() - 2 * dy;
    // An inset may use up a side exactly: width 10 with dx 5 keeps a zero-width rectangle, while
    // dx 6 gives -2 and so the empty one.
    if (w < 0 || h < 0)
        return {};
    return {r.x() + dx, r.y() + dy, w, h};
}

QRect wholePixelsWithin(const QRectF& rect, const QRect& within) {
    const QRectF r = standardized(rect);
    const double left = std::max(std::floor(r.left()), double(within.left()));
    const double top = std::max(std::floor(r.top()), double(within.top()));
    // Left plus width, because QRect::right() is one pixel less; summed in double so that it
    // cannot overflow an int. An x of 1.2 with width 2.5 spans 1 to 4, three pixels.
    const double right = std::min(std::ceil(r.left() + r.width()), double(within.left()) + within.width());
    const double bottom = std::min(std::ceil(r.top() + r.height()), double(within.top()) + within.height());
    // Written so that a not-a-number edge fails every test.
    if (!(r.width() > 0) || !(r.height() > 0) || !(right > left) || !(bottom > top))
        return {};
    // The casts fit an int because the edges have been cut to `within`.
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (radius > 0)
        path.addRoundedRect(standardized(rect), radius, radius);
    else
        path.addRect(standardized(rect));
    return path;
}

QRectF boundingBox(std::span<const QPointF> points) {
    if (points.empty())
        return {};
    double minX = points[0].x(), maxX = minX, minY = points[0].y(), maxY = minY;
    for (const QPointF& p : points.subspan(1)) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

QPointF rotatedAbout(QPointF point, double angle, QPointF pivot) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double x = point.x() - pivot.x(), y = point.y() - pivot.y();
    return {pivot.x() + x * c - y * s, pivot.y() + x * s + y * c};
}

QTransform rotationAbout(double angle, QPointF pivot) {
    const double c = std::cos(angle), s = std::sin(angle);
    // Row-vector form: x' = x c - y s + tx, y' = x s + y c + ty.
    return QTransform(c, s, -s, c, pivot.x() - pivot.x() * c + pivot.y() * s, pivot.y() - pivot.x() * s - pivot.y() * c);
}

QRectF rotatedBoundingBox(const QRectF& rect, double angle, QPointF pivot) {
    const QRectF r = standardized(rect);
    const QPointF corners[] = {rotatedAbout(r.topLeft(), angle, pivot), rotatedAbout(r.topRight(), angle, pivot),
                               rotatedAbout(r.bottomLeft(), angle, pivot), rotatedAbout(r.bottomRight(), angle, pivot)};
    return boundingBox(corners);
}

double distance(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

double distanceToSegment(QPointF point, QPointF a, QPointF b) {
    const double vx = b.x() - a.x(), vy = b.y() - a.y();
    const double lengthSquared = vx * vx + vy * vy;
    // Equal ends would make the division below 0 / 0.
    if (lengthSquared <= 0)
        return distance(point, a);
    // For a (0, 0), b (10, 0) and point (13, 4), t is 1.3 clamped to 1, so the distance is
    // measured to b: 5.
    const double t = std::clamp(((point.x() - a.x()) * vx + (point.y() - a.y()) * vy) / lengthSquared, 0.0, 1.0);
    return distance(point, QPointF(a.x() + t * vx, a.y() + t * vy));
}

bool allAtOnePoint(std::span<const QPointF> points) {
    // An empty span never runs the lambda, so front() is not called on it.
    return std::all_of(points.begin(), points.end(), [&](QPointF p) { return p == points.front(); });
}

} // namespace vesk
