/*
 * Works out rectangles for marking a recording on screen: the recorded area in whole pixels, the
 * line of the bands around it, and the place of a webcam picture inside it. The functions are pure
 * and share no state; input they cannot use gives an empty optional or is replaced by a fallback
 * value.
 */
#include "recording/controls/IndicatorGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk::indicator {

std::optional<QRect> indicatorArea(const QRectF& rect) {
    // Tested first because comparisons with NaN are false, so it could pass the limit checks below
    // and reach the int conversions.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return std::nullopt;
    const QRectF r = rect.normalized();
    const double left = std::floor(r.left()), top = std::floor(r.top());
    const double right = std::ceil(r.right()), bottom = std::ceil(r.bottom());
    // Far beyond any screen: a window there is of no use, and the numbers would not fit.
    constexpr double kLimit = 1 << 24;
    if (std::max({std::abs(left), std::abs(top), std::abs(right), std::abs(bottom)}) > kLimit)
        return std::nullopt;
    if (right - left < kMinimumSide || bottom - top < kMinimumSide)
        return std::nullopt;
    // QRect's second corner is inclusive, hence the -1: edges 10.4 and 50.2 round to 10 and 51,
    // giving pixels 10 to 50, a width of 41.
    return QRect(QPoint(int(left), int(top)), QPoint(int(right) - 1, int(bottom) - 1));
}

QRectF bandLine(const QRect& area, double scale, const QPointF& origin) {
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    const auto outwards = [&](double logical, double base, bool upper) {
        const double device = (logical - base) * s;
        // The 1e-9 keeps rounding noise from pushing an edge that is already whole one pixel
        // further. With scale 1.5 and base 0, a left edge of 10 is device pixel 15, becomes 14,
        // and returns as 9.33.
        const double edge = upper ? std::ceil(device - 1e-9) + 1 : std::floor(device + 1e-9) - 1;
        return base + edge / s;
    };
    const double left = outwards(area.x(), origin.x(), false);
    const double top = outwards(area.y(), origin.y(), false);
    // Adds the width because QRect::right() is one less than the true edge.
    const double right = outwards(double(area.x()) + area.width(), origin.x(), true);
    const double bottom = outwards(double(area.y()) + area.height(), origin.y(), true);
    constexpr double kBandOffset = 3;
    return QRectF(QPointF(left - kBandOffset, top - kBandOffset), QPointF(right + kBandOffset, bottom + kBandOffset));
}

std::optional<QRect> webcamPreviewFrame(const QSizeF& area, WebcamPosition position, double scale, double aspectRatio) {
    const double aw = area.width(), ah = area.height();
    if (!std::isfinite(aw) || !std::isfinite(ah) || aw <= 0 || ah <= 0)
        return std::nullopt;
    const double m = std::clamp(0.035 * std::min(aw, ah), 10.0, 20.0);
    const double availW = aw - 2 * m, availH = ah - 2 * m;
    if (availW < 48 || availH < 36)
        return std::nullopt;
    const double maxW = std::min(availW, 420.0);
    const double minW = std::min(maxW, std::max(96.0, 0.16 * availW));
    const double s = std::clamp(std::isfinite(scale) ? scale : 0.2, 0.1, 0.4);
    double w = std::clamp(aw * s, minW, maxW);
    const double r = std::isfinite(aspectRatio) && aspectRatio > 0.1 ? aspectRatio : 0.1;
    const double maxH = std::min(availH, 280.0);
    double h = w / r;
    // The height cap wins over minW: ratio 0.5 on a 1920×1080 area at scale 0.2 gives 384 by 768,
    // which shrinks to 140 by 280 with the ratio kept.
    if (h > maxH) {
        h = maxH;
        w = r * maxH;
    }
    if (w < 40 || h < 30)
        return std::nullopt;
    const bool right = position == WebcamPosition::topRight || position == WebcamPosition::bottomRight;
    const bool bottom = position == WebcamPosition::bottomLeft || position == WebcamPosition::bottomRight;
    const double x = right ? aw - m - w : m;
    const double y = bottom ? ah - m - h : m;
    const int left = int(std::floor(x)), top = int(std::floor(y));
    return QRect(QPoint(left, top), QPoint(int(std::ceil(x + w)) - 1, int(std::ceil(y + h)) - 1));
}

double aspectRatioOf(const QSize& picture) {
    return double(std::max(picture.width(), 1)) / double(std::max(picture.height(), 1));
}

} // namespace vesk::indicator
