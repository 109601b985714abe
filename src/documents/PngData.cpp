#include "documents/PngData.h"

#include "documents/VeskDocumentError.h"
#include "export/png/PngEncoder.h"
#include "foundation/CheckedImage.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>

namespace vesk::PngData {
namespace {

// Our banded encoder writes 8-bit sRGB files that decode to exactly these pixels. Other
// formats (masks in grey or alpha only) and pictures in another colour space keep Qt's
// writer, so what a reopened project holds is what was saved.
// libpng's readers refuse a side beyond a million pixels unless told otherwise, and Qt's
// writer refuses to write one: a file we could not open again is a failed save.
constexpr int kReadablePngSide = 1'000'000;

bool bandedEncoderKeeps(const QImage& image) {
    if (image.width() > kReadablePngSide || image.height() > kReadablePngSide)
        return false;
    const QImage::Format format = image.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QColorSpace space = image.colorSpace();
    return !space.isValid() || space == QColorSpace(QColorSpace::SRgb);
}

} // namespace

Result<QByteArray> encode(const QImage& image) {
    // The base image and pasted photos of a project are the largest things it writes:
    // spread over the cores they take a fraction of the single-threaded writer's time.
    if (!image.isNull() && bandedEncoderKeeps(image)) {
        // zlib level 4, as below: a project is saved often, and its files are not what the
        // user shares.
        if (auto bytes = encodePng(image, {.level = 4}))
            return std::move(*bytes);
    }
    QByteArray bytes;
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // zlib level 4 instead of the writer's default: on a 5K screenshot and a 2048²
        // photo it encodes 1.4 and 2.7 times as fast for files 6 and 16 percent larger,
        // and the pasted images of a project are encoded again at every save.
        writer.setQuality(50);
        if (!writer.write(image))
            bytes.clear();
    }
    if (bytes.isEmpty())
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("PNG encode failed")));
    return bytes;
}

std::optional<QImage> decode(const QByteArray& data) {
    const auto source = checkedImageSource(data);
    if (!source)
        return std::nullopt;
    return source->decode(false);
}

} // namespace vesk::PngData
