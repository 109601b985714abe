#pragma once

#include "foundation/Error.h"

#include <QImage>

#include <cstdint>

namespace vesk::x11 {

// How the server lays out the pixels of a ZPixmap image of the root window: from the
// root visual (masks) and the pixmap format of its depth (bits per pixel, padding).
struct PixelLayout {
    int depth = 24;
    int bitsPerPixel = 32;
    bool msbFirst = false; // image byte order
    std::uint32_t redMask = 0xFF0000;
    std::uint32_t greenMask = 0x00FF00;
    std::uint32_t blueMask = 0x0000FF;
    bool trueColor = true;

    // True when each pixel already is a host-order 0x??RRGGBB word, so the bytes can be
    // used as QImage::Format_RGB32 once the unused top byte is set.
    bool isHostRgb32() const;
};

// Makes a new opaque Format_RGB32 image from server pixels in any TrueColor layout of
// 15 to 32 bits per pixel. `stride` is the byte length of one source row. Fails for
// colour-mapped visuals and for layouts it cannot read.
Result<QImage> convertToRgb32(const std::uint8_t* data, int width, int height, int stride, const PixelLayout& layout);

// Copies host-order 32-bit pixels into `out` (same size, Format_RGB32) and makes every
// pixel opaque on the way.
void copyOpaqueRgb32(const std::uint8_t* data, int stride, QImage& out);

// Makes every pixel of a Format_RGB32 image opaque in place: the server leaves the top
// byte of a depth-24 pixel at 0, while Qt reads RGB32 as 0xffRRGGBB.
void forceOpaque(QImage& image);

} // namespace vesk::x11
