#pragma once

#include "foundation/Error.h"

#include <QIODevice>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vesk {

// Writes a GIF89a animation: one global colour table of 256 entries, frames that cover a
// rectangle of the canvas and are drawn over what is already shown (disposal "leave in
// place"), optionally with one colour index that stays transparent so the pixels below
// show through, and a delay in hundredths of a second. Pixel data is LZW-compressed as
// the format requires. Writes through `device`, which stays owned by the caller.
class GifWriter {
public:
    using Palette = std::array<QRgb, 256>;

    // Writes the header, the colour table and, for `loopCount` 0, the loop extension that
    // repeats forever; for n > 1 it repeats n - 1 times (n plays in all); for 1 it is left
    // out, so the animation plays once (a repeat count of 1 makes browsers play twice).
    static Result<GifWriter> begin(QIODevice& device, QSize canvas, const Palette& palette, std::int64_t loopCount);

    // One frame: `indices` holds rect.width() x rect.height() colour indices, row by row;
    // `transparentIndex` marks the pixels that keep what is shown; `delay` is in
    // hundredths of a second (0…65535).
    Result<void> addFrame(const QRect& rect, std::span<const std::uint8_t> indices, std::optional<std::uint8_t> transparentIndex,
                          int delay);

    // Writes the trailer.
    Result<void> finish();

    int frameCount() const { return m_frames; }

private:
    explicit GifWriter(QIODevice& device, QSize canvas) : m_device(&device), m_canvas(canvas) {}
    Result<void> write(const QByteArray& bytes);

    QIODevice* m_device;
    QSize m_canvas;
    int m_frames = 0;
};

// LZW data of one image for a GIF with 8-bit codes: the minimum code size byte, the
// sub-blocks of at most 255 bytes and the terminating empty block.
QByteArray gifLzwImageData(std::span<const std::uint8_t> indices);

} // namespace vesk
