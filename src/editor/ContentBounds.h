#pragma once

#include <QImage>
#include <QRect>

#include <optional>

namespace vesk {

// The bounding box, in the image's pixels, of its content: every pixel that is neither
// near-white (each colour byte, and with four bytes a pixel the alpha byte too, at least
// 250) nor fully transparent (alpha byte 0). The whole image rectangle when there is no
// content or the pixels cannot be read. Reads the bytes as stored (with premultiplied
// alpha a half-transparent white counts as content), in place for 32-bit and 24-bit
// formats. A pure function, safe on any thread.
QRect contentBounds(const QImage& image);

// `image` cut to its content bounds; absent when those cover the whole image (nothing to
// trim) or the cut cannot be made.
std::optional<QImage> trimmedToContent(const QImage& image);

} // namespace vesk
