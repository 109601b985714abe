/*
 * Turns server pixels into opaque Format_RGB32 data. convertToRgb32 checks the layout, then either
 * copies whole rows through copyOpaqueRgb32, when the words already match the host's, or takes
 * each pixel apart with readPixel and one Channel per colour. forceOpaque serves images whose
 * pixels are already in place and lack only the top byte.
 */
#include "platform/x11/X11PixelFormat.h"

#include "platform/ScreenSource.h"

#include <QSysInfo>

#include <bit>
#include <cstring>

namespace vesk::x11 {
namespace {

constexpr bool kHostLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

// Scales one channel out of a pixel to 8 bits, whatever the width of its mask.
struct Channel {
    // For the mask 0xF800, shift is 11 and max is 31, the largest value the channel can hold.
    int shift = 0;
    std::uint32_t max = 0;

    // A zero mask is handled apart because countr_zero would give 32, and shifting a 32-bit value
    // by 32 is undefined.
    explicit Channel(std::uint32_t mask)
        : shift(mask ? std::countr_zero(mask) : 0), max(mask ? mask >> std::countr_zero(mask) : 0) {}

    std::uint32_t operator()(std::uint32_t pixel, std::uint32_t mask) const {
        if (max == 0)
            return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        // Adding max / 2 rounds to nearest. In a 5-bit channel, 16 becomes (4080 + 15) / 31 = 132,
        // and 31 becomes 255.
        return max == 255 ? v : (v * 255 + max / 2) / max;
    }
};

// Builds the value from the most significant byte down. The bytes 00 F8 read as 0x00F8 when
// msbFirst is set and as 0xF800 otherwise.
std::uint32_t readPixel(const std::uint8_t* p, int bytes, bool msbFirst) {
    std::uint32_t v = 0;
    if (msbFirst)
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
    else
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
    return v;
}

} // namespace

bool PixelLayout::isHostRgb32() const {
    // The unequal test means that the server's byte order equals the host's: a little-endian host
    // needs msbFirst to be false, a big-endian one needs it true.
    return trueColor && bitsPerPixel == 32 && msbFirst != kHostLittleEndian && redMask == 0xFF0000
           && greenMask == 0x00FF00 && blueMask == 0x0000FF;
}

Result<QImage> convertToRgb32(const std::uint8_t* data, int width, int height, int stride, const PixelLayout& layout) {
    const int bytes = layout.bitsPerPixel / 8;
    // Bits per pixel counts here, not depth, so a 15-bit depth stored in 16 bits is accepted.
    if (!layout.trueColor || layout.bitsPerPixel % 8 != 0 || bytes < 2 || bytes > 4)
        return fail(ScreenSourceError::unsupported(
            QStringLiteral("pixel layout of depth %1 with %2 bits per pixel").arg(layout.depth).arg(layout.bitsPerPixel)));
    // A longer stride is fine, as padding is skipped row by row; a shorter one would make the last
    // row read past the data.
    if (stride < width * bytes)
        return fail(ScreenSourceError::badImage(QStringLiteral("image rows shorter than their pixels")));
    QImage out(width, height, QImage::Format_RGB32);
    if (out.isNull())
        return fail(ScreenSourceError::badImage(QStringLiteral("cannot allocate a %1x%2 image").arg(width).arg(height)));
    if (layout.isHostRgb32()) {
        copyOpaqueRgb32(data, stride, out);
        return out;
    }
    const Channel r(layout.redMask), g(layout.greenMask), b(layout.blueMask);
    for (int y = 0; y < height; ++y) {
        // Widening y first keeps the offset from overflowing int on large images.
        const std::uint8_t* src = data + std::size_t(y) * stride;
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x, src += bytes) {
            const std::uint32_t px = readPixel(src, bytes, layout.msbFirst);
            dst[x] = qRgb(int(r(px, layout.redMask)), int(g(px, layout.greenMask)), int(b(px, layout.blueMask)));
        }
    }
    return out;
}

void copyOpaqueRgb32(const std::uint8_t* data, int stride, QImage& out) {
    const int width = out.width();
    const int height = out.height();
    const qsizetype outStride = out.bytesPerLine();
    std::uint8_t* bits = out.bits();
    for (int y = 0; y < height; ++y) {
        auto* dst = reinterpret_cast<std::uint32_t*>(bits + y * outStride);
        // memcpy keeps the read free of alignment assumptions; the loop vectorises.
        std::memcpy(dst, data + std::size_t(y) * stride, std::size_t(width) * 4);
        for (int x = 0; x < width; ++x)
            dst[x] |= 0xFF000000u;
    }
}

void forceOpaque(QImage& image) {
    // Size and row pointers are taken once: calls into QImage inside the loop would keep
    // the compiler from vectorising it.
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    // bits() detaches an image that shares its pixels, so other copies of it stay unchanged.
    std::uint8_t* bits = image.bits();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            row[x] |= 0xFF000000u;
    }
}

} // namespace vesk::x11
