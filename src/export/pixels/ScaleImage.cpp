/*
 * Resamples an image through a premultiplied 32-bit form; each failure is logged and gives
 * nullopt.
 */
#include "export/pixels/ScaleImage.h"

#include "foundation/AppLogger.h"
#include "foundation/InputLimits.h"

namespace vesk {

std::optional<QImage> scaleImage(const QImage& image, int width, int height) {
    // This path returns the image with its own format and device pixel ratio, unlike a resampled
    // result.
    if (!image.isNull() && image.width() == width && image.height() == height)
        return image;
    const auto allocationFailed = [&] {
        AppLogger::log(QStringLiteral("[ImageOutput] Failed to allocate the %1x%2 scaling bitmap").arg(width).arg(height),
                       LogLevel::error);
        return std::nullopt;
    };
    // Checked before the conversion, so a refused size costs no bitmap.
    if (width <= 0 || height <= 0 || image.isNull() || !checkedPixelSize(width, height))
        return allocationFailed();
    // Averaging premultiplied pixels weights colour by alpha, so the hidden colour of transparent
    // pixels does not bleed into edges.
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.isNull())
        return allocationFailed();
    QImage scaled = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull() || scaled.size() != QSize(width, height))
        return allocationFailed();
    if (scaled.format() != QImage::Format_ARGB32_Premultiplied)
        scaled = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scaled.isNull()) {
        AppLogger::log(QStringLiteral("[ImageOutput] Failed to read back the scaled bitmap"), LogLevel::error);
        return std::nullopt;
    }
    // With ratio 1 the logical size equals the requested pixel size, whatever ratio the source
    // carried.
    scaled.setDevicePixelRatio(1);
    return scaled;
}

} // namespace vesk
