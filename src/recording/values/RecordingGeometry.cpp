/*
 * Works out a movie's pixel size and source rectangle from a window, an area or a whole display. A
 * window frame is first flipped to y-up; then windows and areas are cut to the screen, expressed
 * relative to its top-left corner and sized by outputPixelSize. A display skips these steps and
 * has no source rectangle. All three paths end in sized(), which turns an unusable size into an
 * error.
 */
#include "recording/values/RecordingGeometry.h"

#include "recording/values/RecordingError.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::RecordingGeometry {
namespace {

// The rectangle relative to the screen's top-left corner, y-down.
QRectF relativeToScreen(const QRectF& r, const QRectF& screen) {
    // With a screen of height 900 at y 0, a rectangle at y 100 with height 200 gets y 900 - 100 -
    // 200 = 600.
    return QRectF(r.x() - screen.x(), screen.height() - (r.y() - screen.y()) - r.height(), r.width(), r.height());
}

Result<StreamGeometry> sized(StreamGeometry geometry) {
    // Catches a side that even() cut to 0, for example a side of one pixel.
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

int px(double x, double scale) {
    const double scaled = std::trunc(x * scale);
    // The range is checked before the cast, as converting an out-of-range double to int is
    // undefined.
    if (!std::isfinite(scaled) || std::abs(scaled) > double(std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(scaled);
}

std::optional<QSizeF> outputPixelSize(const std::optional<QRectF>& rect, const QRectF& displayFrame, double scale) {
    if (!rect) {
        const int w = even(displayFrame.width());
        const int h = even(displayFrame.height());
        if (w < 1 || h < 1)
            return std::nullopt;
        return QSizeF(w, h);
    }
    // At scale 1.5 a side of 333 points gives 499.5, truncated to 499, then made even as 498.
    const auto side = [scale](double points) { return even(std::max(0, px(points, scale))); };
    const QRectF r = rect->normalized();
    return QSizeF(side(r.width()), side(r.height()));
}

Result<StreamGeometry> forWindow(const QRectF& windowFrame, double mainScreenHeight, const QRectF& screen, double scale) {
    const QRectF r = flipVertically(windowFrame, mainScreenHeight);
    const QRectF c = r.intersected(screen);
    if (c.isNull() || c.width() <= 0 || c.height() <= 0)
        return fail(RecordingError::invalidConfig());
    StreamGeometry geometry;
    geometry.sourceRect = relativeToScreen(c, screen);
    // A given rectangle always yields a size, so the dereference holds.
    const QSizeF size = *outputPixelSize(c, screen, scale);
    geometry.width = int(size.width());
    geometry.height = int(size.height());
    geometry.windowRect = c;
    return sized(geometry);
}

Result<StreamGeometry> forArea(const QRectF& area, const QRectF& screen, double scale) {
    // A display's stream shows that display only: what lies beyond it is left out.
    const QRectF c = area.intersected(screen);
    if (c.isNull() || c.width() <= 0 || c.height() <= 0)
        return fail(RecordingError::invalidConfig());
    StreamGeometry geometry;
    geometry.sourceRect = relativeToScreen(c, screen);
    const QSizeF size = *outputPixelSize(c, screen, scale);
    geometry.width = int(size.width());
    geometry.height = int(size.height());
    return sized(geometry);
}

Result<StreamGeometry> forDisplay(const QSizeF& displaySize) {
    StreamGeometry geometry;
    // A missing size leaves 0 by 0, which sized() rejects.
    if (const auto size = outputPixelSize(std::nullopt, QRectF(QPointF(), displaySize), 1)) {
        geometry.width = int(size->width());
        geometry.height = int(size->height());
    }
    return sized(geometry);
}

} // namespace vesk::RecordingGeometry
