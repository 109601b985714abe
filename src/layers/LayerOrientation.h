#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vesk {

// The rules that carry layer geometry along when the image is turned by quarter turns
// and mirrored. An image change is a left-right mirror (when asked) followed by
// `quarterTurns` clockwise quarter turns on screen: the top-left corner goes to the
// top-right corner. `canvasSize` is always the image size before the change; turn
// counts are taken modulo 4.

// The editor's four orientation commands.
enum class OrientationCommand { rotateLeft, rotateRight, flipHorizontal, flipVertical };

struct Orientation {
    int quarterTurns = 0;
    bool mirrored = false;
};

// Rotate left: 3 turns; rotate right: 1 turn; flip horizontal: mirrored; flip vertical:
// mirrored and 2 turns.
Orientation orientationOf(OrientationCommand command);

// The turn count taken into 0…3.
int normalizedQuarterTurns(int quarterTurns);

// Mirror x to W - x, then each turn maps (x, y) to (H - y, x) and swaps W and H.
QPointF orientedPoint(QPointF point, int quarterTurns, bool mirrored, QSizeF canvasSize);

// A direction or offset carried along: x negated by a mirror, then each turn maps (x, y)
// to (-y, x). It is the point rule about the origin, without the canvas.
QPointF orientedVector(QPointF vector, int quarterTurns, bool mirrored);

// The rectangle spanned by the images of the minimum and maximum corners.
QRectF orientedRect(const QRectF& rect, int quarterTurns, bool mirrored, QSizeF canvasSize);

// The angle in (-π, π]; results within 1e-9 of zero become exactly 0.
double normalizedAngle(double angle);

// A rotation carried along: quarter turns added, sign flipped by a mirror.
double orientedAngle(double angle, int quarterTurns, bool mirrored);

// A direction carried along: quarter turns added, a mirror reflects it to π - angle.
double orientedDirectionAngle(double angle, int quarterTurns, bool mirrored);

enum class AngleRule { rotation, direction };

double orientedAngle(double angle, int quarterTurns, bool mirrored, AngleRule rule);

// A rectangle drawn turned by `rotation` about its centre.
struct OrientedFrame {
    QRectF rect;
    double rotation = 0;
};

// For content that a width/height swap expresses (rectangles, ellipses): the centre
// follows the point rule, width and height swap on odd turns, and the rotation only
// changes sign under a mirror.
OrientedFrame orientedSwappingFrame(const QRectF& rect, double rotation, int quarterTurns, bool mirrored,
                                    QSizeF canvasSize);

// For content with its own direction (polygons, arrow-shaped bodies): the centre follows
// the point rule, the size stays, and the rotation follows `rule`.
OrientedFrame orientedTurningFrame(const QRectF& rect, double rotation, int quarterTurns, bool mirrored,
                                   QSizeF canvasSize, AngleRule rule);

} // namespace vesk
