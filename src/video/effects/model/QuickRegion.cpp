#include "video/effects/model/QuickRegion.h"

#include <algorithm>
#include <cmath>

namespace vesk {

std::optional<TimeSpan> quickRegion(double duration, double playhead) {
    constexpr double kLength = 5.0;
    constexpr double kShortest = 0.1;
    if (!(duration > 0) || !std::isfinite(duration))
        return std::nullopt;
    const double length = std::min(duration, kLength);
    // A playhead that is not a number counts as the start, as a negative one does.
    const double at = std::isnan(playhead) ? 0 : std::max(playhead, 0.0);
    const double start = std::min(std::max(duration - length, 0.0), at);
    const double end = std::min(start + length, duration);
    if (end - start < kShortest)
        return std::nullopt;
    return TimeSpan{start, end};
}

} // namespace vesk
