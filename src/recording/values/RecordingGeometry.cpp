#include "recording/values/RecordingGeometry.h"

#include "recording/values/RecordingError.h"

#include <cmath>
#include <limits>

namespace vesk::RecordingGeometry {
namespace {

// The rectangle relative to the screen's top-left corner, y-down.
QRectF relativeToScreen(const QRectF& r, const QRectF& screen) {
    return QRectF(r.x() - screen.x(), screen.height() - (r.y() - screen.y()) - r.height(), r.width(), r.height());
}

Result<StreamGeometry> sized(StreamGeometry geometry) {
    if (geometry.width < 1 || geometry.height < 1)
        return fail(RecordingError::invalidConfig());
    return geometry;
}

} // namespace

QRectF flipVertically(const QRectF& rect, double mainScreenHeight) {
    return QRectF(rect.x(), mainScreenHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

int even(double n) {
    // Not a number, or too large for a movie: no size at all.
    if (!(n >= 1) || n > double(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(std::trunc(n)) & ~1;
}

int px(double x, int scale) {
    const double scaled = std::trunc(x * scale);
    if (!std::isfinite(scaled) || std::abs(scaled) > double(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(scaled);
}

Result<StreamGeometry> forWindow(const QRectF& windowFrame, double mainScreenHeight, const QRectF& screen, int scale) {
    const QRectF r = flipVertically(windowFrame, mainScreenHeight);
    const QRectF c = r.intersected(screen);
    if (c.isNull() || c.width() <= 0 || c.height() <= 0)
        return fail(RecordingError::invalidConfig());
    StreamGeometry geometry;
    geometry.sourceRect = relativeToScreen(c, screen);
    geometry.width = even(px(c.width(), scale));
    geometry.height = even(px(c.height(), scale));
    geometry.windowRect = c;
    return sized(geometry);
}

Result<StreamGeometry> forArea(const QRectF& area, const QRectF& screen, int scale) {
    // A display's stream shows that display only: what lies beyond it is left out.
    const QRectF c = area.intersected(screen);
    if (c.isNull() || c.width() <= 0 || c.height() <= 0)
        return fail(RecordingError::invalidConfig());
    StreamGeometry geometry;
    geometry.sourceRect = relativeToScreen(c, screen);
    geometry.width = even(px(c.width(), scale));
    geometry.height = even(px(c.height(), scale));
    return sized(geometry);
}

Result<StreamGeometry> forDisplay(const QSizeF& displaySize) {
    StreamGeometry geometry;
    geometry.width = even(displaySize.width());
    geometry.height = even(displaySize.height());
    return sized(geometry);
}

} // namespace vesk::RecordingGeometry
