#include "platform/pulse/ContinuousAudioClock.h"

namespace vesk::pulse {

std::chrono::nanoseconds ContinuousAudioClock::place(std::chrono::nanoseconds measured, std::int64_t frames) {
    if (m_anchor) {
        const std::chrono::nanoseconds counted = *m_anchor + std::chrono::nanoseconds(m_counted * 1'000'000'000 / m_sampleRate);
        const auto difference = measured - counted;
        if (difference > m_tolerance || difference < -m_tolerance) {
            m_anchor.reset();
            ++m_reanchors;
        }
    }
    if (!m_anchor) {
        m_anchor = measured;
        m_counted = 0;
    }
    const std::chrono::nanoseconds at = *m_anchor + std::chrono::nanoseconds(m_counted * 1'000'000'000 / m_sampleRate);
    m_counted += frames;
    return at;
}

} // namespace vesk::pulse
