/*
 * Derives a video bit rate from a base stepped by pixel count, scaled by frame rate and quality.
 */
#include "recording/values/RecordingBitRate.h"

#include <algorithm>
#include <cmath>

namespace vesk {

double bitRateFactor(QualityPreset preset) {
    switch (preset) {
    case QualityPreset::standard: return 0.6;
    case QualityPreset::high: return 1.0;
    case QualityPreset::original: return 1.5;
    }
    return 0.6;
}

int effectiveFrameRate(int fps) {
    return std::ranges::find(kSupportedFrameRates, fps) != kSupportedFrameRates.end() ? fps : kFallbackFrameRate;
}

std::int64_t recordingBitRate(int width, int height, int fps, QualityPreset quality) {
    const double pixels = double(width) * double(height);
    const double base = pixels < 3'700'000 ? 18'000'000 : pixels < 8'300'000 ? 28'000'000 : 45'000'000;
    // The 0.4 floor applies below about 14.1 fps. At an effective 60 fps k is 1.7, so 1920×1080 at
    // high gives 18,000,000 × 1.7 = 30,600,000.
    const double k = std::max(double(effectiveFrameRate(fps)) / 60.0 * 1.7, 0.4);
    return static_cast<std::int64_t>(std::trunc(base * k * bitRateFactor(quality)));
}

} // namespace vesk
