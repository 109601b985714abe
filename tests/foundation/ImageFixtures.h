#pragma once

// Small image files for the input-limit tests, made in memory.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include <array>
#include <cstdint>

namespace vesk::test {

inline std::uint32_t crc32(const char* data, qsizetype size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ std::uint8_t(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray encodeImage(const QImage& image, const char* format, int transformation = 0) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (transformation)
        writer.setTransformation(QImageIOHandler::Transformations(transformation));
    writer.write(image);
    return bytes;
}

// A PNG whose header claims width x height while it holds the pixels of a 1 x 1 image:
// header readers see the claimed size, and nothing large is ever allocated.
inline QByteArray pngClaiming(quint32 width, quint32 height) {
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    QByteArray png = encodeImage(pixel, "png");
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height big-endian.
    auto put32 = [&png](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, width);
    put32(20, height);
    put32(29, crc32(png.constData() + 12, 17)); // CRC over "IHDR" and its 13 data bytes
    return png;
}

// A GIF of a width x height logical screen holding one 1 x 1 frame: a few dozen bytes
// that decode to a full-size bitmap (the screen is filled with its background).
inline QByteArray gifScreen(quint16 width, quint16 height) {
    QByteArray gif("GIF89a");
    auto put16 = [&gif](quint16 value) {
        gif += char(value & 0xFF);
        gif += char(value >> 8);
    };
    put16(width);
    put16(height);
    gif += QByteArray("\x80\x00\x00" "\x00\x00\x00\xff\xff\xff", 9); // two-colour table
    gif += ',';
    put16(0), put16(0), put16(1), put16(1);
    gif += QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7); // one pixel of LZW data, trailer
    return gif;
}

inline QByteArray base64PngClaiming(quint32 width, quint32 height) {
    return pngClaiming(width, height).toBase64();
}

} // namespace vesk::test
