#pragma once

// The fixed-point BT.709 limited-range matrix of the encoder's colour conversion
// (convertBgraToYuv420Bt709), shared with the drawing on 4:2:0 pictures so that both give
// the same integers: Y = 16 + 219/255 (Kr R + Kg G + Kb B), U and V = 128 + 224/255 of the
// colour differences, every coefficient scaled by 2^kShift.
namespace vesk::media::bt709 {

inline constexpr int kShift = 15;
inline constexpr int kYR = 5983, kYG = 20127, kYB = 2032;
inline constexpr int kUR = -3298, kUG = -11094, kUB = 14392;
inline constexpr int kVR = 14392, kVG = -13073, kVB = -1320;

} // namespace vesk::media::bt709
