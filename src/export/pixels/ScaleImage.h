#pragma once

#include <QImage>

#include <optional>

namespace vesk {

// `image` redrawn at `width` x `height` pixels with smooth (area-averaging) resampling, as
// a premultiplied 32-bit image; the image itself when it already has that size. Absent,
// with an error line in the log, when a side is not positive or the bitmap cannot be
// made (the pixel-size guard included).
std::optional<QImage> scaleImage(const QImage& image, int width, int height);

} // namespace vesk
