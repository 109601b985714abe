/*
 * Writes JPEG by passing a text-free, sRGB-tagged view of the pixels to writeJpeg.
 */
#include "export/encoders/ImageEncoder.h"

#include "export/pixels/EncodeJpeg.h"

#include <QImageWriter>

namespace vesk {
namespace {

// Qt's JPEG writer (libjpeg-turbo): baseline, 4:2:0, the sRGB profile in APP2.
class JpegImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::jpeg; }
    Result<void> encode(const QImage& image, int quality, ImageExportTIFFCompression, QIODevice& out) const override {
        // The temporary view may borrow the pixels of `image`; both last until writeJpeg returns.
        return writeJpeg(encoding::untaggedForWriter(image), quality, out);
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makeJpegEncoder() {
    // Null keeps the format out of imageEncoders, so it is not offered at all.
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        return nullptr;
    return std::make_unique<JpegImageEncoder>();
}

} // namespace vesk
