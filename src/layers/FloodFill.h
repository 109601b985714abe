#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <optional>
#include <span>
#include <stop_token>

namespace vesk {

// The pixels a flood fill or global fill selected.
struct FloodFillResult {
    QImage mask;            // 8-bit grey of maskRect's size: 255 where selected, 0 elsewhere
    QRect maskRect;         // bounding box of the selected pixels, in image pixels
    qint64 pixelsFilled = 0;
};

// The colour threshold of a tolerance in percent: tolerance x 2.55 rounded (halves away
// from zero), below 1 counted as 0, at most 255.
int fillThreshold(double tolerance);

// The 4-connected area around the pixel under `seed` (image pixels) whose red, green and
// blue (premultiplied sRGB; alpha is not compared) each differ from the seed pixel's by at
// most the threshold. Diagonal neighbours are never joined. Absent, with a log line, when
// the seed lies outside the image, the pixels cannot be read, nothing is selected or the
// mask cannot be made; also absent, silently, once `stop` is requested. Pure: it may run
// on any thread. Memory beyond the result is one bit per pixel and a stack of row runs.
std::optional<FloodFillResult> floodFill(const QImage& image, QPointF seed, double tolerance,
                                         std::stop_token stop = {});

// Every pixel of the image that matches the seed pixel by the same rule, connected or
// not. Memory beyond the result is constant.
std::optional<FloodFillResult> globalFill(const QImage& image, QPointF seed, double tolerance,
                                          std::stop_token stop = {});

// The image as tightly packed 8-bit RGBA bytes in sRGB, premultiplied, rows top to
// bottom; absent when it cannot be converted.
std::optional<QByteArray> rgba8Pixels(const QImage& image);

// An 8-bit grey image of `width` x `height` from one byte per pixel, rows top to bottom;
// absent for a size the pixel-size guard refuses or too few bytes.
std::optional<QImage> makeGrayMaskImage(std::span<const uchar> bytes, int width, int height);

} // namespace vesk
