/*
 * Converts rectangles between image and viewport coordinates, and works out the scroll range,
 * offset and bar value of one axis, where a centred document has the single bar value 0.
 */
#include "editor/canvas/CanvasTransform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

QRectF CanvasTransform::toViewport(const QRectF& imageRect) const {
    return QRectF(toViewport(imageRect.topLeft()), toViewport(imageRect.bottomRight())).normalized();
}

QRectF CanvasTransform::toImage(const QRectF& viewportRect) const {
    return QRectF(toImage(viewportRect.topLeft()), toImage(viewportRect.bottomRight())).normalized();
}

QTransform CanvasTransform::imageToViewport() const {
    const double m = magnification;
    return QTransform(m, 0, 0, m, drawOrigin.x() * m - scroll.x(), drawOrigin.y() * m - scroll.y());
}

int ScrollAxis::maximum() const {
    if (centred())
        return 0;
    // Rounded up so that the last part of a pixel can be reached: 499.5 scaled units in a viewport
    // of 400 give 100.
    const double over = std::ceil(documentLength * magnification - viewportLength);
    return over > 0 ? int(std::min(over, double(std::numeric_limits<int>::max()))) : 0;
}

double ScrollAxis::offset(int value) const {
    if (!centred())
        return std::clamp(value, 0, maximum());
    const double visible = viewportLength / magnification;
    // Length 100 in a viewport of 400 at magnification 2: visible is 200, floor(-50) * 2 = -100,
    // so the document starts at viewport pixel 100.
    return std::floor((documentLength - visible) / 2) * magnification;
}

int ScrollAxis::valueKeeping(double documentPoint, double viewportPosition) const {
    const double wanted = std::round(documentPoint * magnification - viewportPosition);
    if (!std::isfinite(wanted))
        return 0;
    return int(std::clamp(wanted, 0.0, double(maximum())));
}

} // namespace vesk
