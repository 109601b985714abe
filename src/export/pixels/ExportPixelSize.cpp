/*
 * Computes how many whole pixels a crop takes from an image, checking the input first so that the
 * final casts to int stay in range.
 */
#include "export/pixels/ExportPixelSize.h"

#include "foundation/InputLimits.h"

#include <cmath>

namespace vesk {

std::optional<QSize> exportPixelSize(const QRectF& cropRect, QSizeF imageSize) {
    const double limit = InputLimits::kMaxPixelSide;
    if (!std::isfinite(cropRect.x()) || !std::isfinite(cropRect.y()) || std::abs(cropRect.x()) > limit ||
        std::abs(cropRect.y()) > limit)
        return std::nullopt;
    const auto image = checkedPixelSize(imageSize.width(), imageSize.height());
    if (!checkedPixelSize(cropRect.width(), cropRect.height()) || !image)
        return std::nullopt;
    const QRectF rect = cropRect.normalized();
    // A crop from 10.4 to 15.6 becomes 10 to 16, six pixels; in an image 14 wide it ends at 14,
    // leaving four.
    const double left = std::floor(rect.left()), top = std::floor(rect.top());
    const double right = std::ceil(rect.right()), bottom = std::ceil(rect.bottom());
    const double width = std::min(right, double(image->width())) - std::max(left, 0.0);
    const double height = std::min(bottom, double(image->height())) - std::max(top, 0.0);
    // The difference is negative when the crop lies beside the image and zero when they only
    // touch.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

} // namespace vesk
