#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <optional>

namespace vesk {

// Image bytes whose header has been read and whose pixel size passed checkedPixelSize.
// Nothing is decoded until decode() is called, so holding one costs only the bytes
// (shared, not copied).
class CheckedImageSource {
public:
    // The pixel size stored in the image's header, before any orientation transform.
    QSize pixelSize() const { return m_pixelSize; }
    // The image format the reader recognised ("png", "jpeg", …).
    const QByteArray& format() const { return m_format; }
    const QByteArray& data() const { return m_data; }

    // Decodes the first image at full size. With `applyOrientation` the image's own
    // orientation (EXIF and the like) is applied, which may swap width and height.
    // Absent when the data cannot be decoded after all.
    std::optional<QImage> decode(bool applyOrientation = false) const;
    // The first image with its orientation applied and scaled down (never up) so that its
    // longer side is at most `maxSide` pixels. The reader is asked for the smaller size,
    // so formats that can decode at a reduced scale (JPEG) never hold the full image.
    std::optional<QImage> thumbnail(int maxSide) const;

private:
    friend std::optional<CheckedImageSource> checkedImageSource(const QByteArray& data);
    CheckedImageSource(QByteArray data, QByteArray format, QSize pixelSize)
        : m_data(std::move(data)), m_format(std::move(format)), m_pixelSize(pixelSize) {}

    QByteArray m_data;
    QByteArray m_format;
    QSize m_pixelSize;
};

// The reader format ("png", "jpeg", …) whose signature `data` starts with; null when it
// starts with none. Only data with a signature counts as an image: the formats without
// one (TGA, WBMP) are not read, so that the check of embedded images in a project and
// the decoders agree on what is an image, and a string that is no image costs no reader.
const char* imageFormatFromSignature(QByteArrayView data);

// Accepts image data of at most 256 MiB whose header names a pixel size that
// checkedPixelSize allows, and whose decoder would allocate no more for the first image
// than that check allows (a GIF's logical screen); absent otherwise (not an image, no
// size in the header, too large). Only the first image of a file with several is ever
// decoded, so the number of frames adds nothing to the cost of decoding.
std::optional<CheckedImageSource> checkedImageSource(const QByteArray& data);

// Decodes checked image data at full size with its orientation applied; absent when the
// check refuses it or decoding fails.
std::optional<QImage> decodeCheckedImage(const QByteArray& data);

// The pixel size in an image's header, read without decoding any pixels; absent when
// the bytes are not an image a reader recognises or the header holds no size.
std::optional<QSize> probeImagePixelSize(const QByteArray& data);

} // namespace vesk
