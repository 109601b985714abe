#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"

#include <QImageWriter>

#include <algorithm>

namespace vesk {
namespace {

// Qt's JPEG writer (libjpeg-turbo): baseline, 4:2:0, the sRGB profile in APP2.
class JpegImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::jpeg; }
    Result<void> encode(const QImage& image, int quality, ImageExportTIFFCompression, QIODevice& out) const override {
        const QImage bare = encoding::untaggedForWriter(image);
        QImageWriter writer(&out, "jpeg");
        writer.setQuality(std::clamp(quality, 0, 100));
        if (bare.isNull() || !writer.write(bare))
            return fail(toError(ImageExportError::encodeFailed));
        return {};
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makeJpegEncoder() {
    if (!QImageWriter::supportedImageFormats().contains("jpeg"))
        return nullptr;
    return std::make_unique<JpegImageEncoder>();
}

} // namespace vesk
