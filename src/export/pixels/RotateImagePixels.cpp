#include "export/pixels/RotateImagePixels.h"

#include <QColorSpace>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace vesk {
namespace {

template <std::size_t N>
struct Pixel {
    std::array<std::uint8_t, N> bytes;
};

// Source pixel of destination pixel (u, v): x = x0 + u * xu + v * xv, y likewise.
struct InverseMap {
    std::ptrdiff_t x0, xu, xv;
    std::ptrdiff_t y0, yu, yv;
};

InverseMap inverseMap(int turns, bool mirrored, std::ptrdiff_t w, std::ptrdiff_t h) {
    // (x1, y1) is the point after the mirror, in terms of the destination (u, v).
    InverseMap m{};
    switch (turns) {
    case 0: m = {0, 1, 0, 0, 0, 1}; break;          // x1 = u,          y1 = v
    case 1: m = {0, 0, 1, h - 1, -1, 0}; break;     // x1 = v,          y1 = H - 1 - u
    case 2: m = {w - 1, -1, 0, h - 1, 0, -1}; break; // x1 = W - 1 - u, y1 = H - 1 - v
    default: m = {w - 1, 0, -1, 0, 1, 0}; break;    // x1 = W - 1 - v,  y1 = u
    }
    if (mirrored) {
        m.x0 = w - 1 - m.x0;
        m.xu = -m.xu;
        m.xv = -m.xv;
    }
    return m;
}

template <std::size_t N>
void movePixels(const QImage& src, QImage& dst, const InverseMap& m) {
    using P = Pixel<N>;
    static_assert(sizeof(P) == N);
    const std::uint8_t* srcBits = src.constBits();
    const std::ptrdiff_t srcStride = src.bytesPerLine();
    // Byte step in the source for one destination step right (u) and down (v).
    const std::ptrdiff_t stepU = m.xu * static_cast<std::ptrdiff_t>(N) + m.yu * srcStride;
    const std::ptrdiff_t stepV = m.xv * static_cast<std::ptrdiff_t>(N) + m.yv * srcStride;
    const std::ptrdiff_t origin = m.x0 * static_cast<std::ptrdiff_t>(N) + m.y0 * srcStride;
    const int dw = dst.width(), dh = dst.height();
    // On a quarter turn one destination row walks down a source column; square tiles keep
    // both the rows read and the rows written in cache.
    const bool walksColumns = m.yu != 0;
    const int tile = walksColumns ? (N <= 4 ? 64 : 32) : dw;
    for (int v0 = 0; v0 < dh; v0 += (walksColumns ? tile : dh)) {
        const int v1 = walksColumns ? std::min(dh, v0 + tile) : dh;
        for (int u0 = 0; u0 < dw; u0 += tile) {
            const int u1 = std::min(dw, u0 + tile);
            for (int v = v0; v < v1; ++v) {
                auto* out = reinterpret_cast<P*>(dst.scanLine(v)) + u0;
                const std::uint8_t* in = srcBits + origin + v * stepV + u0 * stepU;
                for (int u = u0; u < u1; ++u, in += stepU)
                    std::memcpy(out++, in, N);
            }
        }
    }
}

} // namespace

std::optional<QImage> rotateImagePixels(const QImage& image, int quarterTurns, bool mirrored) {
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    const int depth = image.depth();
    if (depth % 8 != 0)
        return std::nullopt;
    const int pixelBytes = depth / 8;
    if (pixelBytes != 1 && pixelBytes != 2 && pixelBytes != 4 && pixelBytes != 8 && pixelBytes != 16)
        return std::nullopt;
    if (image.bytesPerLine() < static_cast<qsizetype>(image.width()) * pixelBytes)
        return std::nullopt;

    const int turns = ((quarterTurns % 4) + 4) % 4;
    const bool swaps = turns % 2 == 1;
    const int w = image.width(), h = image.height();
    QImage out(swaps ? h : w, swaps ? w : h, image.format());
    if (out.isNull())
        return std::nullopt;
    out.setColorTable(image.colorTable());
    out.setColorSpace(image.colorSpace());
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.setDotsPerMeterX(swaps ? image.dotsPerMeterY() : image.dotsPerMeterX());
    out.setDotsPerMeterY(swaps ? image.dotsPerMeterX() : image.dotsPerMeterY());

    const InverseMap m = inverseMap(turns, mirrored, w, h);
    switch (pixelBytes) {
    case 1: movePixels<1>(image, out, m); break;
    case 2: movePixels<2>(image, out, m); break;
    case 4: movePixels<4>(image, out, m); break;
    case 8: movePixels<8>(image, out, m); break;
    default: movePixels<16>(image, out, m); break;
    }
    return out;
}

} // namespace vesk
