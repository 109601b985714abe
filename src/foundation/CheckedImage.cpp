#include "foundation/CheckedImage.h"

#include "foundation/InputLimits.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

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
    // What the decoder allocates for the first image, when that is larger than `size`.
    QSize canvas;
};

// A GIF decodes onto its logical screen, whatever the size of its first frame, and Qt's
// reader reports the frame's size when the screen is much larger: 92 bytes naming a
// 65535 x 2360 screen around a one-pixel frame would pass the size check and then cost
// 600 MB and minutes of clearing. The screen size is read from the bytes themselves.
QSize decodeCanvas(const QByteArray& format, QSize size, const QByteArray& data) {
    if (format == "gif" && data.size() >= 10) {
        const auto le16 = [&](int at) { return int(quint8(data[at])) | (int(quint8(data[at + 1])) << 8); };
        return QSize(std::max(size.width(), le16(6)), std::max(size.height(), le16(8)));
    }
    return size;
}

std::optional<ImageHeader> readHeader(const QByteArray& data) {
    // Most strings probed are not images at all (layer payloads in a project): they end
    // here, before a reader is made and every format handler is asked about them.
    const char* format = imageFormatFromSignature(data);
    if (!format)
        return std::nullopt;
    QByteArray bytes = data; // shared, not copied; QBuffer wants a non-const array
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (!reader.canRead())
        return std::nullopt;
    // Only the header is read here: size() asks the format's handler for the stored
    // size, it does not decode pixels.
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    return ImageHeader{reader.format(), size, decodeCanvas(reader.format(), size, data)};
}

} // namespace

const char* imageFormatFromSignature(QByteArrayView data) {
    const auto at = [&](qsizetype offset, std::string_view magic) {
        return data.size() >= offset + qsizetype(magic.size())
               && std::memcmp(data.data() + offset, magic.data(), magic.size()) == 0;
    };
    using namespace std::string_view_literals;
    if (at(0, "\x89PNG\r\n\x1a\n"sv))
        return "png";
    if (at(0, "\xff\xd8\xff"sv))
        return "jpeg";
    if (at(0, "GIF87a"sv) || at(0, "GIF89a"sv))
        return "gif";
    if (at(0, "II*\0"sv) || at(0, "MM\0*"sv))
        return "tiff";
    if (at(0, "RIFF"sv) && at(8, "WEBP"sv))
        return "webp";
    if (at(0, "BM"sv))
        return "bmp";
    if (at(0, "\0\0\1\0"sv))
        return "ico";
    if (at(0, "\0\0\2\0"sv))
        return "cur";
    if (at(0, "icns"sv))
        return "icns";
    if (at(0, "\x8aMNG\r\n\x1a\n"sv))
        return "mng";
    if (data.size() >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6' && std::isspace(static_cast<unsigned char>(data[2]))) {
        static constexpr const char* kNetpbm[] = {"pbm", "pgm", "ppm"};
        return kNetpbm[(data[1] - '1') % 3];
    }
    if (at(0, "/* XPM */"sv))
        return "xpm";
    if (at(0, "#define"sv))
        return "xbm";
    if (at(0, "<?xml"sv) || at(0, "<svg"sv) || at(0, "<!DOCTYPE svg"sv))
        return "svg";
    if (at(0, "\x1f\x8b"sv))
        return "svgz";
    return nullptr;
}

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
    if (!size || !checkedPixelSize(header->canvas.width(), header->canvas.height()))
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
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(applyOrientation);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    image.setDevicePixelRatio(1.0);
    return image;
}

std::optional<QImage> CheckedImageSource::thumbnail(int maxSide) const {
    if (maxSide < 1)
        return std::nullopt;
    raiseImageAllocationLimit();
    QByteArray bytes = m_data;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer, m_format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true);
    // The scaled size is that of the stored image; the orientation turns it afterwards,
    // which keeps the longer side where it is.
    const int longer = std::max(m_pixelSize.width(), m_pixelSize.height());
    if (longer > maxSide) {
        const double factor = double(maxSide) / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(m_pixelSize.width() * factor))),
                                   std::max(1, int(std::lround(m_pixelSize.height() * factor)))));
    }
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
