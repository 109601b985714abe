#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk::pulse {

// Times captured audio by counting its samples. Each buffer's own measured time jitters
// by the scheduling of the sound server and of us; counting samples from the first
// buffer gives times exactly as far apart as the samples are. The count is trusted
// until it and the measurement disagree by more than the tolerance (a gap in the
// stream, or a sound card whose clock runs apart from the system's), and then starts
// again from the measurement, so the drift stays bounded over long recordings.
class ContinuousAudioClock {
public:
    explicit ContinuousAudioClock(int sampleRate, std::chrono::nanoseconds tolerance = std::chrono::milliseconds(20))
        : m_sampleRate(sampleRate), m_tolerance(tolerance) {}

    // The time of a buffer of `frames` frames whose first frame was measured at `measured`.
    std::chrono::nanoseconds place(std::chrono::nanoseconds measured, std::int64_t frames);

    // How often the count was given up for the measurement.
    int reanchorCount() const { return m_reanchors; }

private:
    int m_sampleRate;
    std::chrono::nanoseconds m_tolerance;
    std::optional<std::chrono::nanoseconds> m_anchor;
    std::int64_t m_counted = 0;
    int m_reanchors = 0;
};

} // namespace vesk::pulse
