#pragma once

#include <cmath>
#include <cstdint>

namespace vesk::media {

// A movie time as a whole number of ticks of 1/600 s, the clock that edits and cuts
// are given in (600 divides evenly by the usual frame rates: 24, 25, 30, 60).
struct MediaTime {
    static constexpr int kTimescale = 600;
    std::int64_t ticks = 0;

    // The nearest tick.
    static MediaTime fromSeconds(double seconds) { return MediaTime{std::llround(seconds * kTimescale)}; }
    double seconds() const { return static_cast<double>(ticks) / kTimescale; }
    friend bool operator==(MediaTime, MediaTime) = default;
};

} // namespace vesk::media
