#pragma once

#include "media/YuvPicture.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>

namespace vesk::YuvDrawing {

// Drawing on the encoder's 4:2:0 pictures (BT.709, limited range) with the arithmetic of
// the encoder's own conversion (media::convertBgraToYuv420Bt709): a picture drawn here is
// the picture drawn in BGRA and then converted, to within a step of rounding. Blending
// commutes with that conversion, which is linear and takes each chroma sample from the
// sum of its four pixels, so an overlay is blended into luma pixel by pixel and into each
// chroma sample with the alpha and colour summed over its 2 x 2 block.

struct Yuv {
    std::uint8_t y = 16, u = 128, v = 128;
    bool operator==(const Yuv&) const = default;
};

// The opaque colour `color` (its alpha ignored) as the conversion turns it.
Yuv yuvOf(QColor color);

// `rect` of `picture` in one colour; the rectangle must start and end on even pixels.
void fill(media::YuvPicture& picture, const QRect& rect, Yuv color);

// `source` copied into `target` with its top-left corner at `at` (even coordinates); the
// part that falls outside is left out.
void copy(const media::YuvPicture& source, media::YuvPicture& target, QPoint at);

// `overlay` (Format_ARGB32_Premultiplied, or opaque Format_RGB32) laid over `picture` with
// its top-left corner at `at`, anywhere (clipped to the picture).
void blendOver(media::YuvPicture& picture, const QImage& overlay, QPoint at);

// `source` scaled onto all of `target` plane by plane: area averaging to shrink, linear
// interpolation to enlarge, as the export scales its BGRA canvas.
void resize(const media::YuvPicture& source, media::YuvPicture& target);

} // namespace vesk::YuvDrawing
