#include "recording/render/CursorSample.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {
double unitFraction(double v) {
    if (std::isnan(v))
        return 0;
    return std::clamp(v, 0.0, 1.0);
}
} // namespace

QPointF samplePixel(const QRectF& rect, double cx, double cy) {
    // cy counts up from the bottom edge; image rows count down from the top.
    return {rect.left() + unitFraction(cx) * rect.width(), rect.top() + (1.0 - unitFraction(cy)) * rect.height()};
}

} // namespace vesk
