#include "foundation/CheckedImage.h"

#include "foundation/InputLimits.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

namespace vesk {
namespace {

// Qt refuses to allocate images above its own limit (128 MB by default in Qt 6.4, less
// than an 8K screenshot), which would turn away images our own checks allow: the largest allowed pixel count at 8 bytes a
// pixel (16-bit RGBA) is 1 GiB. Our checks decide, so the limit is raised once, never
// lowered below what someone else set.
void raiseImageAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kLimitMiB = int(InputLimits::kMaxPixelCount * 8 / (1024 * 1024));
        const int current = QImageReader::allocationLimit();
        if (current != 0 && current < kLimitMiB)
            QImageReader::setAllocationLimit(kLimitMiB);
    });
}

struct ImageHeader {
    QByteArray format;
    QSize size;
};

std::optional<ImageHeader> readHeader(const QByteArray& data) {
    QByteArray bytes = data; // shared, not copied; QBuffer wants a non-const array
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return std::nullopt;
    // Only the header is read here: size() asks the format's handler for the stored
    // size, it does not decode pixels.
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return ImageHeader{reader.format(), size};
}

} // namespace

std::optional<QSize> probeImagePixelSize(const QByteArray& data) {
    const auto header = readHeader(data);
    if (!header)
        return std::nullopt;
    return header->size;
}

std::optional<CheckedImageSource> checkedImageSource(const QByteArray& data) {
    if (data.size() > InputLimits::kMaxImageDataBytes)
        return std::nullopt;
    const auto header = readHeader(data);
    if (!header)
        return std::nullopt;
    const auto size = checkedPixelSize(header->size.width(), header->size.height());
    if (!size)
        return std::nullopt;
    return CheckedImageSource(data, header->format, *size);
}

std::optional<QImage> CheckedImageSource::decode(bool applyOrientation) const {
    raiseImageAllocationLimit();
    QByteArray bytes = m_data;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer, m_format);
    reader.setAutoTransform(applyOrientation);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(1.0);
    return image;
}

std::optional<QImage> decodeCheckedImage(const QByteArray& data) {
    const auto source = checkedImageSource(data);
    if (!source)
        return std::nullopt;
    return source->decode(true);
}

} // namespace vesk
