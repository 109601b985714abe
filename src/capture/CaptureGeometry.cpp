#include "capture/CaptureGeometry.h"

#include <QLocale>

#include <cmath>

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
    const double s = scale() > 0 ? scale() : 1.0;
    return QRectF(logicalOrigin + (QPointF(native.topLeft()) - nativeOrigin) / s, QSizeF(native.size()) / s);
}

namespace CaptureGeometry {

std::optional<ScreenSnapshot> matchScreen(const DisplayInfo& display, const std::vector<ScreenSnapshot>& screens) {
    for (const ScreenSnapshot& s : screens)
        if (!display.name.isEmpty() && s.name == display.name)
            return s;
    for (const ScreenSnapshot& s : screens) {
        const QSizeF device = QSizeF(s.geometry.size()) * s.devicePixelRatio;
        if (s.geometry.topLeft() == display.geometry.topLeft()
            && std::abs(device.width() - display.geometry.width()) <= 1
            && std::abs(device.height() - display.geometry.height()) <= 1)
            return s;
    }
    return std::nullopt;
}

std::vector<DisplayScreen> pairDisplays(const std::vector<DisplayInfo>& displays, const std::vector<ScreenSnapshot>& screens) {
    std::vector<DisplayScreen> out;
    out.reserve(displays.size());
    for (const DisplayInfo& d : displays)
        out.push_back({d, matchScreen(d, screens)});
    return out;
}

QRect cropRectInPixels(const QRectF& rect, const QRectF& screenFrame, double scale) {
    const double left = (rect.x() - screenFrame.x()) * scale;
    const double top = (rect.y() - screenFrame.y()) * scale;
    const double right = left + rect.width() * scale;
    const double bottom = top + rect.height() * scale;
    const int x0 = static_cast<int>(std::floor(left));
    const int y0 = static_cast<int>(std::floor(top));
    const int x1 = static_cast<int>(std::ceil(right));
    const int y1 = static_cast<int>(std::ceil(bottom));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<QRect> clipToImage(const QRect& crop, const QSize& imageSize) {
    const QRect clipped = crop.intersected(QRect(QPoint(0, 0), imageSize));
    if (clipped.isEmpty())
        return std::nullopt;
    return clipped;
}

std::size_t displayIndexForWindow(const QRect& windowFrame, const std::vector<DisplayScreen>& displays, std::size_t fallback) {
    const QPointF mid = QRectF(windowFrame).center();
    // Half-open, so a midpoint on the seam of two displays belongs to the right or lower one.
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const QRectF g(displays[i].display.geometry);
        if (mid.x() >= g.left() && mid.x() < g.left() + g.width() && mid.y() >= g.top() && mid.y() < g.top() + g.height())
            return i;
    }
    for (std::size_t i = 0; i < displays.size(); ++i)
        if (displays[i].display.geometry.intersects(windowFrame))
            return i;
    return fallback;
}

QString formatNumber(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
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
