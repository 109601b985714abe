#pragma once

// Internal to the media layer.

#include <cstdint>

namespace vesk::media {

// Converts 32-bit BGRA pixels (alpha ignored) to planar YUV 4:2:0 with the BT.709
// matrix in limited range, each chroma sample the mean of its 2x2 block. Width and
// height must be even. About three times as fast as swscale's generic path, which a
// screen recording at 60 fps pays for on every frame; swscale stays for scaling.
void convertBgraToYuv420Bt709(const std::uint8_t* bgra, int stride, int width, int height, std::uint8_t* y, int yStride,
                              std::uint8_t* u, int uStride, std::uint8_t* v, int vStride);

} // namespace vesk::media
