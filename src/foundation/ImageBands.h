#pragma once

#include <QImage>

#include <functional>

namespace vesk {

// Work on a large image split into bands of whole rows, run on the global thread pool
// with the calling thread taking its share. Worth it for whole screenshots, where one
// thread copying or scanning the pixels (and taking the first touch of fresh pages) is
// the slow part; small images are done on the calling thread. Any thread.
namespace ImageBands {

// Bands of about this many bytes of rows.
inline constexpr qint64 kBandBytes = 4 * 1024 * 1024;

// Calls `work(first, end)` for row bands covering [0, height) of rows `rowBytes` long, on
// several threads when there is more than one band; returns when every band is done.
void forEach(int height, qint64 rowBytes, const std::function<void(int first, int end)>& work);

// A copy of `image` with everything QImage::copy carries over (resolution, colour space,
// device pixel ratio, offset, colour table, texts); null when it cannot be allocated.
QImage copied(const QImage& image);

// True when every pixel is opaque: formats without alpha at once, 32-bit ARGB formats by
// a scan of their alpha, any other format with alpha after a conversion.
bool isOpaque(const QImage& image);

} // namespace ImageBands
} // namespace vesk
