#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace vesk::pulse {

// Times captured audio by counting its samples. Each buffer's own measured time jitters
// with the scheduling of the sound server and of us; counting samples from the first
// buffer gives times exactly as far apart as the samples are. The count is trusted
// until it and the measurement disagree by more than the tolerance, and then starts
// again from the measurement, so the drift stays bounded over long recordings: at once
// for a real gap in the stream, and after the disagreement has lasted a while for a
// sound card whose clock runs apart from the system's. A single late reading (a busy
// machine) moves nothing.
class ContinuousAudioClock {
public:
    using Time = std::chrono::nanoseconds;

    explicit ContinuousAudioClock(int sampleRate, Time tolerance = std::chrono::milliseconds(20),
                                  Time gap = std::chrono::milliseconds(100), Time persistence = std::chrono::milliseconds(60))
        : m_sampleRate(sampleRate), m_tolerance(tolerance), m_gap(gap), m_persistence(persistence) {}

    // The time of a buffer of `frames` frames whose first frame was measured at `measured`.
    Time place(Time measured, std::int64_t frames);
    // The same for a buffer whose time could not be measured (the stream has no timing
    // yet): `guess` serves only until a measurement comes, which then wins at once.
    Time placeUnmeasured(Time guess, std::int64_t frames);

    // How often the count was given up for the measurement.
    int reanchorCount() const { return m_reanchors; }

private:
    Time counted() const { return *m_anchor + Time(m_counted * 1'000'000'000 / m_sampleRate); }

    int m_sampleRate;
    Time m_tolerance;
    Time m_gap;
    Time m_persistence;
    std::optional<Time> m_anchor;
    std::int64_t m_counted = 0;
    // Audio placed since the count and the measurement began to disagree.
    Time m_disagreeing{0};
    bool m_guessed = false;
    int m_reanchors = 0;
};

} // namespace vesk::pulse
