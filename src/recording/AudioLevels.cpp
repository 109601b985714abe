/*
 * Turns raw sample buffers into meter levels and merges the latest level of two sources into one.
 * The calculation keeps no state; the meter guards its levels and their times with one mutex, so
 * publishers may run on different threads.
 */
#include "recording/AudioLevels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {
namespace {

template <typename T>
double sumOfSquares(const QByteArray& samples, double scale, qsizetype& count) {
    // Integer division drops a trailing partial sample: 7 bytes of int16 count as 3.
    count = samples.size() / qsizetype(sizeof(T));
    double sum = 0;
    const char* p = samples.constData();
    for (qsizetype i = 0; i < count; ++i) {
        T v;
        // Copied because the bytes need not be aligned for T.
        std::memcpy(&v, p + i * qsizetype(sizeof(T)), sizeof(T));
        const double x = double(v) * scale;
        sum += x * x;
    }
    return sum;
}

} // namespace

std::optional<float> audioLevel(const QByteArray& samples, LevelSampleFormat format) {
    qsizetype count = 0;
    double sum = 0;
    switch (format) {
    case LevelSampleFormat::float32: sum = sumOfSquares<float>(samples, 1.0, count); break;
    case LevelSampleFormat::int16: sum = sumOfSquares<std::int16_t>(samples, 1.0 / 32767.0, count); break;
    case LevelSampleFormat::int32: sum = sumOfSquares<std::int32_t>(samples, std::ldexp(1.0, -31), count); break;
    }
    if (count == 0)
        return std::nullopt;
    const double level = 5.0 * std::sqrt(sum / double(count));
    // A NaN sample would otherwise pass through std::min as a full level of 1.
    if (!std::isfinite(level))
        return std::nullopt;
    return float(std::min(1.0, level));
}

float AudioLevelMeter::publish(AudioSource source, float level) {
    level = std::clamp(level, 0.0f, 1.0f);
    const double now = m_clock.nowSeconds();
    std::lock_guard lock(m_mutex);
    if (source == AudioSource::system) {
        m_systemLevel = level;
        m_systemAt = now;
    } else {
        m_micLevel = level;
        m_micAt = now;
    }
    // A time of 0 is a source never heard from.
    const float mic = m_micAt > 0 && now - m_micAt <= kFreshSeconds ? m_micLevel : 0.0f;
    // With the microphone at 0.6 from 10.00 s, a system level of 0.2 yields 0.6 at 10.10 s but 0.2
    // at 10.20 s.
    const float system = m_systemAt > 0 && now - m_systemAt <= kFreshSeconds ? m_systemLevel : 0.0f;
    return std::max(mic, system);
}

void AudioLevelMeter::reset() {
    std::lock_guard lock(m_mutex);
    m_systemLevel = m_micLevel = 0;
    m_systemAt = m_micAt = 0;
}

} // namespace vesk
