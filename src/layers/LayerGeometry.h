#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <span>

namespace vesk {

// Rectangle and distance rules shared by the layers' bounds and hit tests. They follow
// the rules the stored geometry was made with: a rectangle is read in its standard form
// (non-negative size), it contains a point on its minimum edges but not on its maximum
// edges, and a rectangle that an inset would turn inside out is empty.

// The rectangle with a non-negative width and height covering the same area.
QRectF standardized(const QRectF& rect);

// True when origin and size are all finite numbers (stored geometry may be damaged).
bool isFiniteRect(const QRectF& rect);

// The edge that reaches further along an axis: `edge` when it lies beyond `current`,
// else `current` (so a not-a-number edge never moves a bound).
inline double furthest(double current, double edge) { return edge > current ? edge : current; }

// True when the point lies in the standardised rectangle: minimum edges inside, maximum
// edges outside. A rectangle without area contains nothing.
bool rectContains(const QRectF& rect, QPointF point);

// The standardised rectangle moved inwards by dx on the left and right and dy on the top
// and bottom (negative values grow it). A rectangle that would get a negative width or
// height becomes the empty rectangle QRectF().
QRectF rectInset(const QRectF& rect, double dx, double dy);

// The rectangle grown by `amount` on every side (rectInset with -amount).
inline QRectF rectGrown(const QRectF& rect, double amount) { return rectInset(rect, -amount, -amount); }

// The whole pixels that `rect` touches (its edges rounded outwards), cut to `within`;
// empty when `rect` has no area, holds a not-a-number value or lies outside `within`.
// Rounded in floating point, so that no edge of a far (or infinite) rectangle overflows
// an int on the way.
QRect wholePixelsWithin(const QRectF& rect, const QRect& within);

// Exact equality of origin and size; Qt's own rectangle equality is fuzzy, and a
// not-a-number value is never equal.
inline bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

// The outline of the standardised rectangle with corners of `radius` (square corners
// when it is not positive), non-zero winding.
QPainterPath roundedRectPath(const QRectF& rect, double radius);

// The smallest rectangle holding every point; QRectF() for no points.
QRectF boundingBox(std::span<const QPointF> points);

// True when every point is the first one (and for no points): a stroke through them
// never moves, which Qt strokes as nothing although a round or square cap still marks it.
bool allAtOnePoint(std::span<const QPointF> points);

// The bounding box of the rectangle's corners turned by `angle` radians about `pivot`.
QRectF rotatedBoundingBox(const QRectF& rect, double angle, QPointF pivot);

// `point` turned by `angle` radians about `pivot` (positive turns clockwise on screen,
// since y grows downward).
QPointF rotatedAbout(QPointF point, double angle, QPointF pivot);

// The turn by `angle` about `pivot` as a transform.
QTransform rotationAbout(double angle, QPointF pivot);

// Distance from `point` to the segment a–b: to the nearest point of the segment, the
// projection clamped to its ends; a segment of zero length measures to `a`.
double distanceToSegment(QPointF point, QPointF a, QPointF b);

double distance(QPointF a, QPointF b);

// Exact equality of two points (QPointF's own comparison is fuzzy).
inline bool samePoint(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }

} // namespace vesk
