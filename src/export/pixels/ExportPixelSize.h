#pragma once

#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace vesk {

// The whole-pixel size of `cropRect` cut to an image of `imageSize`: the rectangle,
// standardised and rounded outwards to whole pixels, intersected with the image. Absent
// when the rectangle's origin is not finite or lies beyond 262,144 pixels, when its size
// or the image size fails the pixel-size guard, or when nothing of the image is left.
std::optional<QSize> exportPixelSize(const QRectF& cropRect, QSizeF imageSize);

} // namespace vesk
