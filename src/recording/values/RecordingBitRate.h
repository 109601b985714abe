#pragma once

#include "recording/values/QualityPreset.h"

#include <array>
#include <cstdint>

namespace vesk {

// The frame rates a recording offers, in the order the frame-rate menu lists them.
inline constexpr std::array<int, 6> kSupportedFrameRates{5, 10, 15, 24, 30, 60};
inline constexpr int kFallbackFrameRate = 15;

inline constexpr const std::array<int, 6>& supportedFrameRates() { return kSupportedFrameRates; }

// `fps` when it is one of the supported rates, else 15.
int effectiveFrameRate(int fps);

// The average video bit rate of a recording, bits per second: a base for the pixel count
// (18 M below 3.7 M pixels, 28 M below 8.3 M, 45 M above) times a frame-rate factor
// (fps / 60 × 1.7, at least 0.4; 15 fps for unsupported rates) times the preset's factor,
// truncated.
std::int64_t recordingBitRate(int width, int height, int fps, QualityPreset quality);

} // namespace vesk
