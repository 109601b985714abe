/*
 * Converts between device pixels and Qt's logical coordinates for captures, and decides which
 * screen or display something belongs to. Displays are first paired with Qt screens, and a pair
 * then supplies the frame and scale used in the conversions. A logical rectangle becomes a
 * whole-pixel crop, which is cut to the real image size in a separate step. The functions keep no
 * state and work only on the values passed in.
 */
#include "capture/CaptureGeometry.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk {

QRectF DisplayScreen::logicalFrame() const {
    if (screen)
        return QRectF(screen->geometry);
    return display.logicalFrame();
}

QRectF DisplayScreen::toLogical(const QRect& native) const {
    // Qt keeps each screen's top-left corner where the device pixels put it and scales
    // the rest about that corner.
    const QPointF nativeOrigin = display.geometry.topLeft();
    const QPointF logicalOrigin = logicalFrame().topLeft();
    // A scale of zero or less would divide by zero or mirror the result, so it counts as 1. With
    // scale 2 and both origins at (1920, 0), native (2120, 100) sized 400 × 300 becomes (2020, 50)
    // sized 200 × 150.
    const double s = scale() > 0 ? scale() : 1.0;
    return QRectF(logicalOrigin + (QPointF(native.topLeft()) - nativeOrigin) / s, QSizeF(native.size()) / s);
}

namespace CaptureGeometry {

std::optional<ScreenSnapshot> matchScreen(const DisplayInfo& display, const std::vector<ScreenSnapshot>& screens) {
    for (const ScreenSnapshot& s : screens)
        if (!display.name.isEmpty() && s.name == display.name)
            return s;
    // Runs only after no screen matched by name, so a name match beats a geometry match even later
    // in the list.
    for (const ScreenSnapshot& s : screens) {
        const QSizeF device = QSizeF(s.geometry.size()) * s.devicePixelRatio;
        // Logical sizes are whole numbers, so a fractional ratio may miss the device size
        // slightly: 1707 × 1.5 is 2560.5 for a 2560 pixel display.
        if (s.geometry.topLeft() == display.geometry.topLeft()
            && std::abs(device.width() - display.geometry.width()) <= 1
            && std::abs(device.height() - display.geometry.height()) <= 1)
            return s;
    }
    return std::nullopt;
}

// The result keeps the order of `displays`, so an index into one is valid for the other.
std::vector<DisplayScreen> pairDisplays(const std::vector<DisplayInfo>& displays, const std::vector<ScreenSnapshot>& screens) {
    std::vector<DisplayScreen> out;
    out.reserve(displays.size());
    for (const DisplayInfo& d : displays)
        out.push_back({d, matchScreen(d, screens)});
    return out;
}

QRectF pixelRect(const QRectF& rect, const QRectF& screenFrame, double scale) {
    return QRectF((rect.x() - screenFrame.x()) * scale, (rect.y() - screenFrame.y()) * scale, rect.width() * scale,
                  rect.height() * scale);
}

std::optional<QRect> cropRectInPixels(const QRectF& rect, const QRectF& screenFrame, double scale) {
    // Display images are at most 32,767 pixels on a side (X11) and the pixel limit is
    // 262,144, so an edge held here is outside every image and clips as the far one would.
    constexpr double kFarEdge = double(1 << 24);
    const QRectF pixels = pixelRect(rect, screenFrame, scale);
    const double edges[] = {pixels.left(), pixels.top(), pixels.right(), pixels.bottom()};
    // The edges are tested after scaling, which also catches finite input that overflowed. The
    // negated comparisons reject NaN as well as zero and negatives.
    if (!(scale > 0) || std::any_of(std::begin(edges), std::end(edges), [](double v) { return !std::isfinite(v); })
        || !(rect.width() > 0) || !(rect.height() > 0))
        return std::nullopt;
    // Clamping comes before the cast because converting a double outside int's range is undefined.
    auto whole = [&](double v, double (*round)(double)) { return static_cast<int>(round(std::clamp(v, -kFarEdge, kFarEdge))); };
    const int x0 = whole(pixels.left(), std::floor);
    const int y0 = whole(pixels.top(), std::floor);
    const int x1 = whole(pixels.right(), std::ceil);
    const int y1 = whole(pixels.bottom(), std::ceil);
    // At scale 1.5 on a screen at 0, x 11 and width 11 give edges 16.5 and 33, so the crop starts
    // at 16 and is 17 wide.
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<QRect> clipToImage(const QRect& crop, const QSize& imageSize) {
    const QRect clipped = crop.intersected(QRect(QPoint(0, 0), imageSize));
    if (clipped.isEmpty())
        return std::nullopt;
    return clipped;
}

std::size_t displayIndexForWindow(const QRect& windowFrame, const std::vector<DisplayScreen>& displays, std::size_t fallback) {
    // Taken as QRectF because QRect::center() rounds to whole pixels.
    const QPointF mid = QRectF(windowFrame).center();
    // Half-open, so a midpoint on the seam of two displays belongs to the right or lower one.
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const QRectF g(displays[i].display.geometry);
        if (mid.x() >= g.left() && mid.x() < g.left() + g.width() && mid.y() >= g.top() && mid.y() < g.top() + g.height())
            return i;
    }
    // Reached when the midpoint lies on no display, as for a window hanging mostly off the
    // desktop.
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (displays[i].display.geometry.intersects(windowFrame))
            return i;
    return fallback;
}

QString formatNumber(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 800 becomes "800.0"; text with an exponent, infinities and NaN stay as they are.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString formatRect(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(formatNumber(r.x()), formatNumber(r.y()), formatNumber(r.width()), formatNumber(r.height()));
}

} // namespace CaptureGeometry
} // namespace vesk
