/*
 * Carries points, rectangles and angles through a mirror followed by clockwise quarter turns.
 * orientedPoint holds the position rule, and the vector, rectangle and frame functions build on
 * it; the angle functions add the turns as multiples of π/2 and finish in normalizedAngle. The
 * mirror comes first throughout, and swapping that order would change the result for odd turn
 * counts.
 */
#include "layers/LayerOrientation.h"

#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vesk {
namespace {

QRectF centredRect(QPointF centre, double width, double height) {
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

} // namespace

Orientation orientationOf(OrientationCommand command) {
    switch (command) {
    case OrientationCommand::rotateLeft: return {3, false};
    case OrientationCommand::rotateRight: return {1, false};
    case OrientationCommand::flipHorizontal: return {0, true};
    // A half turn flips both axes and the mirror undoes the x part: on a 100 × 50 canvas (10, 20)
    // becomes (90, 20), then (10, 30).
    case OrientationCommand::flipVertical: return {2, true};
    }
    return {};
}

// C++ remainders keep the sign, so -1 gives -1, then 3 once 4 is added.
int normalizedQuarterTurns(int quarterTurns) { return ((quarterTurns % 4) + 4) % 4; }

QPointF orientedPoint(QPointF point, int quarterTurns, bool mirrored, QSizeF canvasSize) {
    double x = point.x(), y = point.y();
    double w = canvasSize.width(), h = canvasSize.height();
    if (mirrored)
        x = w - x;
    // The sizes swap after each turn because the next one needs the height of the already turned
    // canvas.
    for (int i = normalizedQuarterTurns(quarterTurns); i > 0; --i) {
        const double nx = h - y;
        y = x;
        x = nx;
        std::swap(w, h);
    }
    return {x, y};
}

QPointF orientedVector(QPointF vector, int quarterTurns, bool mirrored) {
    return orientedPoint(vector, quarterTurns, mirrored, QSizeF(0, 0));
}

QRectF orientedRect(const QRectF& rect, int quarterTurns, bool mirrored, QSizeF canvasSize) {
    const QRectF r = standardized(rect);
    const QPointF a = orientedPoint(r.topLeft(), quarterTurns, mirrored, canvasSize);
    const QPointF b = orientedPoint(QPointF(r.x() + r.width(), r.y() + r.height()), quarterTurns, mirrored, canvasSize);
    // A turn can exchange which corner is the minimum, hence min and abs.
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()), std::abs(b.y() - a.y())};
}

double normalizedAngle(double angle) {
    constexpr double twoPi = 2 * std::numbers::pi;
    // fmod leaves a value strictly between -2π and 2π, so one correction is enough: 3π/2 becomes
    // -π/2, and -π becomes π.
    double a = std::fmod(angle, twoPi);
    if (a > std::numbers::pi)
        a -= twoPi;
    if (a <= -std::numbers::pi)
        a += twoPi;
    if (std::abs(a) < 1e-9)
        a = 0;
    return a;
}

double orientedAngle(double angle, int quarterTurns, bool mirrored) {
    return normalizedAngle(normalizedQuarterTurns(quarterTurns) * std::numbers::pi / 2 + (mirrored ? -angle : angle));
}

double orientedDirectionAngle(double angle, int quarterTurns, bool mirrored) {
    return normalizedAngle(normalizedQuarterTurns(quarterTurns) * std::numbers::pi / 2 + (mirrored ? std::numbers::pi - angle : angle));
}

double orientedAngle(double angle, int quarterTurns, bool mirrored, AngleRule rule) {
    return rule == AngleRule::rotation ? orientedAngle(angle, quarterTurns, mirrored)
                                       : orientedDirectionAngle(angle, quarterTurns, mirrored);
}

OrientedFrame orientedSwappingFrame(const QRectF& rect, double rotation, int quarterTurns, bool mirrored,
                                    QSizeF canvasSize) {
    const QRectF r = standardized(rect);
    const QPointF centre = orientedPoint(r.center(), quarterTurns, mirrored, canvasSize);
    double w = r.width(), h = r.height();
    // A 40 × 10 box at 120° covers the same area as a 10 × 40 box at 30°, so the swap stands in
    // for the quarter turn and the rotation must not add it again.
    if (normalizedQuarterTurns(quarterTurns) % 2 == 1)
        std::swap(w, h);
    return {centredRect(centre, w, h), normalizedAngle(mirrored ? -rotation : rotation)};
}

OrientedFrame orientedTurningFrame(const QRectF& rect, double rotation, int quarterTurns, bool mirrored,
                                   QSizeF canvasSize, AngleRule rule) {
    const QRectF r = standardized(rect);
    const QPointF centre = orientedPoint(r.center(), quarterTurns, mirrored, canvasSize);
    // With the size kept, the quarter turns have to go into the rotation.
    return {centredRect(centre, r.width(), r.height()), orientedAngle(rotation, quarterTurns, mirrored, rule)};
}

} // namespace vesk
