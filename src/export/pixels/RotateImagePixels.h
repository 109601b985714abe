#pragma once

#include <QImage>

#include <optional>

namespace vesk {

// The image turned by `quarterTurns` clockwise quarter turns on screen after an optional
// left-right mirror — the mapping the layers follow when the image is turned, so that the
// top-left corner goes to the top-right corner on one turn. Width and height swap on
// odd turns. Pixels are moved, never resampled: the result keeps the pixel format,
// colour table, colour space and device pixel ratio of the source; its resolution
// (dots per metre) swaps with the sides on odd turns. Turn counts are taken modulo 4.
//
// Absent when the pixel format is not one of whole pixels of 1, 2, 4, 8 or 16 bytes
// (1-bit and 3-byte formats, for instance), or when the image is empty.
std::optional<QImage> rotateImagePixels(const QImage& image, int quarterTurns, bool mirrored);

} // namespace vesk
