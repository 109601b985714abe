/*
 * Paints a two-colour gradient through a path: fill gets the gradient's line from lineFor and
 * leaves the drawing to the painter.
 */
#include "layers/GradientFill.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

#include <cmath>
#include <numbers>

namespace vesk {

GradientFill GradientFill::defaultGradient() {
    // The light-mode system blue and purple.
    return {CodableColor{0.0, 122.0 / 255.0, 1.0, 1.0}, CodableColor{175.0 / 255.0, 82.0 / 255.0, 222.0 / 255.0, 1.0},
            std::numbers::pi / 2};
}

QLineF GradientFill::lineFor(const QRectF& rect) const {
    const QRectF r = standardized(rect);
    const QPointF c = r.center();
    // The same length at every angle: a 30 x 40 rectangle gives 25, so at angle 0 the line starts
    // 10 before the left side.
    const double reach = std::hypot(r.width(), r.height()) / 2;
    const QPointF d(std::cos(angle) * reach, std::sin(angle) * reach);
    return {c - d, c + d};
}

void GradientFill::fill(LayerPainter& painter, const QPainterPath& path, const QRectF& rect) const {
    const QLineF line = lineFor(rect);
    painter.save();
    // The clip has to stay between save and restore, or it would limit what the caller draws next.
    painter.clipToPath(path, Qt::WindingFill);
    painter.drawLinearGradient(startColor, endColor, line.p1(), line.p2());
    painter.restore();
}

} // namespace vesk
