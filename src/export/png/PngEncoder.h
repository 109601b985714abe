#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <span>

class QIODevice;

namespace vesk {

struct PngWriteOptions {
    // Keep transparency; when false, or when every pixel is opaque, RGB is written.
    bool keepAlpha = true;
    // zlib level. libpng's default (so Qt's) is 6; 7 costs a little time, which the bands
    // spread over the cores, and keeps files a little smaller than libpng's.
    int level = 7;
    // Rows per band compressed on its own thread; 0 picks bands of about 2 MiB of pixels.
    int bandRows = 0;
    // Worker threads; 0 uses every core.
    int threads = 0;
};

// Our PNG writer: rows are filtered adaptively (per row, the filter with the smallest sum of
// absolute differences, as libpng chooses) and deflated in bands on several threads, each
// band primed with the 32 KiB before it and ending in a sync flush, so the bands join into
// one zlib stream that compresses like a single pass; on one thread (threads = 1, or a
// machine of one core) the whole image is deflated in one pass by libdeflate instead, at
// the same level. The file is 8-bit RGB or RGBA, tagged
// sRGB, with the image's resolution (pHYs) and nothing else: no text, no time, no profile.
// An image in another colour space is converted to sRGB first (srgbPixels).
// Pixels of premultiplied images are unpremultiplied as QImage does, so the file decodes to
// exactly the pixels QImage::convertToFormat(Format_ARGB32) gives.
//
// Any thread; the bands run on a pool of the encoder's own. Fails with
// ImageExportError::encodeFailed when the image is empty or memory runs out, and with the
// device's error when writing fails (QIODevice gives no errno; AtomicFileWriter keeps it).
Result<void> writePng(const QImage& image, QIODevice& out, const PngWriteOptions& options = {});
Result<QByteArray> encodePng(const QImage& image, const PngWriteOptions& options = {});

// The building blocks, shared with the encoders compared against this one.
namespace png {
// Row `y` of `image` (Format_RGB32, ARGB32 or ARGB32_Premultiplied) as RGB or RGBA bytes.
void packRow(const QImage& image, int y, bool alpha, std::uint8_t* out);
// Writes the filter byte and the filtered row (1 + row.size() bytes) to `out`, choosing
// the filter adaptively; `previous` is empty for the first row.
void filterRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous, int bytesPerPixel,
               std::uint8_t* out);
// True when the image has an alpha channel with a pixel that is not opaque.
bool hasTransparency(const QImage& image);
// The PNG signature, IHDR (8-bit, RGB or RGBA, no interlace), sRGB and pHYs.
QByteArray header(const QImage& image, bool alpha);
// One chunk with its length and CRC.
QByteArray chunk(const char type[4], std::span<const std::uint8_t> data);
} // namespace png

} // namespace vesk
