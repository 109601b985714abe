/*
 * Maps movie time to content x and back on one linear scale, the content width less the trailing
 * pad.
 */
#include "video/view/TimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// NaN durations and widths fail these comparisons too.
bool usable(double value, double duration, double contentWidth) {
    return std::isfinite(value) && contentWidth > 0 && duration > 0 && std::isfinite(duration) &&
           std::isfinite(contentWidth);
}

// Kept at 1 or more, so timelineTime does not divide by zero when the content is no wider than the
// pad.
double trackSpan(double contentWidth) { return std::max(contentWidth - TimelineGeometry::kTrailingPad, 1.0); }

} // namespace

double timelineX(double time, double duration, double contentWidth) {
    if (!usable(time, duration, contentWidth))
        return 0;
    // Ten seconds in a content width of 1080 span 1000, so 2.5 seconds sits at x 250.
    return std::clamp(time / duration, 0.0, 1.0) * trackSpan(contentWidth);
}

double timelineTime(double x, double duration, double contentWidth) {
    if (!usable(x, duration, contentWidth))
        return 0;
    return duration * std::clamp(x / trackSpan(contentWidth), 0.0, 1.0);
}

} // namespace vesk
