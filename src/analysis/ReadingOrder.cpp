#include "analysis/ReadingOrder.h"

#include <cmath>

namespace vesk::ReadingOrder {

bool precedes(const QRectF& a, const QRectF& b) {
    if (std::abs(a.y() - b.y()) > kLineTolerance)
        return a.y() > b.y();
    return a.x() < b.x();
}

} // namespace vesk::ReadingOrder
