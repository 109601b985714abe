#include "layers/ArrowPolygon.h"

#include <algorithm>
#include <cmath>

namespace vesk {

std::optional<std::array<QPointF, 7>> makeArrowPolygon(QPointF start, QPointF end, double width) {
    const QPointF delta = end - start;
    const double length = std::hypot(delta.x(), delta.y());
    if (!(length > 0.5))
        return std::nullopt;
    const QPointF u = delta / length;
    const QPointF n(u.y(), -u.x());
    const double half = width / 2;
    const double head = std::min(0.72 * length, std::max(2.6 * width, 14.0));
    const double base = std::max(0.55 * width, length - 0.8660254037844387 * head);
    const double neck = std::min(std::max(length - 0.78 * head, base), length - 1);
    // The factor is the double nearest sin 30 degrees, one step below 0.5, so that the
    // wings agree to the last bit with the other places that outline arrows.
    const double wing = std::max(1.35 * half, 0.49999999999999994 * head);
    return std::array<QPointF, 7>{
        start + half * n,
        start + neck * u + half * n,
        start + base * u + wing * n,
        end,
        start + base * u - wing * n,
        start + neck * u - half * n,
        start - half * n,
    };
}

} // namespace vesk
