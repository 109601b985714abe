#include "export/encoders/ImageEncoder.h"

#include "export/png/PngEncoder.h"

namespace vesk {
namespace {

// Our own parallel writer (export/png): the same pixels as Qt's writer, faster and smaller.
// PNG has no quality; transparency is kept when the image has any.
class PngImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::png; }
    Result<void> encode(const QImage& image, int, ImageExportTIFFCompression, QIODevice& out) const override {
        return writePng(image, out);
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makePngEncoder() { return std::make_unique<PngImageEncoder>(); }

} // namespace vesk
