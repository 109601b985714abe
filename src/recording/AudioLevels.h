#pragma once

#include "foundation/SteadyClock.h"

#include <QByteArray>

#include <mutex>
#include <optional>

namespace vesk {

enum class AudioSource { system, microphone };

// Sample formats a level can be read from.
enum class LevelSampleFormat { float32, int16, int32 };

// Level of a buffer for the meters: root mean square of every value (all channels
// together) times 5, at most 1. None for an empty buffer.
std::optional<float> audioLevel(const QByteArray& samples, LevelSampleFormat format);

// A level of at least this counts a buffer as active (not near silence).
inline constexpr float kActiveAudioLevel = 0.002f;

// The live level of what is recorded: the louder of the two sources, each counted only
// while its last level is at most 0.18 s old. Any thread.
class AudioLevelMeter {
public:
    static constexpr double kFreshSeconds = 0.18;

    explicit AudioLevelMeter(const SteadyClock& clock) : m_clock(clock) {}

    // Stores the source's level (clamped to 0…1) and returns the recorded level now.
    float publish(AudioSource source, float level);
    void reset();

private:
    const SteadyClock& m_clock;
    std::mutex m_mutex; // audioLevelLock
    float m_systemLevel = 0;
    double m_systemAt = 0;
    float m_micLevel = 0;
    double m_micAt = 0;
};

} // namespace vesk
