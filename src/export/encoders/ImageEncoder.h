#pragma once

#include "export/ImageExportFormat.h"
#include "foundation/Error.h"

#include <QImage>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

namespace vesk {

// One export format's encoder. It writes `image` as it is (flattening is the caller's
// rule), tagged sRGB, with its resolution and nothing else, into `out`, which must allow
// seeking. `quality` (0-100) matters to the lossy formats and `tiffCompression` to TIFF.
// Fails with ImageExportError::encodeFailed; a failed write of `out` may show only as that
// (the caller asks its device for the real error). Any thread; encoders keep no state.
class ImageEncoder {
public:
    virtual ~ImageEncoder() = default;
    virtual ImageExportFormat format() const = 0;
    virtual Result<void> encode(const QImage& image, int quality, ImageExportTIFFCompression tiffCompression,
                                QIODevice& out) const = 0;
};

// The encoders that work on this system, in format order, found once at first use (HEIC
// only when libheif has an HEVC encoder, JPEG only when Qt's plugin is there).
const std::vector<std::unique_ptr<ImageEncoder>>& imageEncoders();
// The encoder of `format`, or null when this system has none.
const ImageEncoder* imageEncoder(ImageExportFormat format);
// The content types of those encoders: what ImageExportFormats::available filters by.
QStringList availableImageExportTypes();

std::unique_ptr<ImageEncoder> makePngEncoder();
std::unique_ptr<ImageEncoder> makeJpegEncoder();
std::unique_ptr<ImageEncoder> makeHeicEncoder(); // null without an HEVC encoder
std::unique_ptr<ImageEncoder> makeTiffEncoder();
std::unique_ptr<ImageEncoder> makeJpeg2000Encoder();
std::unique_ptr<ImageEncoder> makeOpenExrEncoder();
std::unique_ptr<ImageEncoder> makePdfEncoder();

namespace encoding {
// `image` with sRGB values (srgbPixels) in Format_RGB32, ARGB32 or ARGB32_Premultiplied
// (converted only when it is in another format or colour space); null when a conversion
// fails.
QImage rgbPixels(const QImage& image);
// The same pixels without the image's text (which writers would store) and tagged sRGB,
// for Qt's writers; shares the pixels of `image`, which must outlive it.
QImage untaggedForWriter(const QImage& image);
} // namespace encoding

} // namespace vesk
