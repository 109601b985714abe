/*
 * Computes the geometry of a small diagonal arrow; it does no painting itself. The two tips are
 * placed first, their direction gives the angle, and shaft ends and heads follow from that. The
 * dash lengths stay in points until penDashPattern() divides them by the pen width.
 */
#include "video/effects/model/VideoMiniArrowGlyph.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {
namespace {

constexpr double kInset = 6;
constexpr double kHeadLength = 10;
// The depth of a head along the shaft: 10 × cos 30°.
constexpr double kHeadDepth = 8.660254037844387;

// The angle is the direction the head points in. Both back corners lie 10 from the tip, 30 degrees
// to either side, which makes the triangle equilateral.
QPolygonF head(QPointF tip, double angle) {
    constexpr double spread = std::numbers::pi / 6;
    return QPolygonF({tip, tip - kHeadLength * QPointF(std::cos(angle - spread), std::sin(angle - spread)),
                      tip - kHeadLength * QPointF(std::cos(angle + spread), std::sin(angle + spread))});
}

} // namespace

QList<qreal> VideoMiniArrowGlyph::penDashPattern() const {
    QList<qreal> pattern;
    // Dashes of 5 and 3 points with a pen 2 wide become 2.5 and 1.5.
    for (const qreal length : dashInPoints)
        pattern << length / penWidth;
    return pattern;
}

VideoMiniArrowGlyph videoMiniArrowGlyph(QSizeF canvas, ArrowHeadStyle headStyle, ArrowLineStyle line, double strokeWidth) {
    VideoMiniArrowGlyph glyph;
    glyph.start = QPointF(canvas.width() - kInset, kInset);
    glyph.end = QPointF(kInset, canvas.height() - kInset);
    // A 40 by 40 canvas runs from (34, 6) to (6, 34), giving atan2(28, -28), or 135 degrees with y
    // down.
    const double theta = std::atan2(glyph.end.y() - glyph.start.y(), glyph.end.x() - glyph.start.x());
    const QPointF along(std::cos(theta), std::sin(theta));
    const bool endHead = ArrowHeadStyles::hasEndHead(headStyle);
    const bool startHead = ArrowHeadStyles::hasStartHead(headStyle);
    glyph.shaftEnd = endHead ? glyph.end - kHeadDepth * along : glyph.end;
    glyph.shaftStart = startHead ? glyph.start + kHeadDepth * along : glyph.start;
    // A NaN width draws the thinnest shaft.
    glyph.penWidth = std::max(strokeWidth / 5, 1.0);
    // std::max returns its first argument when that is NaN, since the comparison is false; the
    // negated test catches it.
    if (!(glyph.penWidth >= 1))
        glyph.penWidth = 1;
    if (line == ArrowLineStyle::dashed)
        glyph.dashInPoints = {5, 3};
    else if (line == ArrowLineStyle::dotted)
        glyph.dashInPoints = {2, 3};
    if (endHead)
        glyph.endHead = head(glyph.end, theta);
    // Turned by half a circle, because the start head points away from the end.
    if (startHead)
        glyph.startHead = head(glyph.start, theta + std::numbers::pi);
    return glyph;
}

} // namespace vesk
