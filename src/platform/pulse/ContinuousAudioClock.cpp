/*
 * Gives each audio buffer a time counted from an anchor, and moves the anchor when measurements
 * stay too far from the count.
 */
#include "platform/pulse/ContinuousAudioClock.h"

namespace vesk::pulse {

ContinuousAudioClock::Time ContinuousAudioClock::place(Time measured, std::int64_t frames) {
    if (m_anchor) {
        const Time difference = measured - counted();
        const Time size = difference < Time(0) ? -difference : difference;
        if (size <= m_tolerance) {
            m_disagreeing = Time(0);
            m_guessed = false;
        } else if (size > m_gap || m_disagreeing >= m_persistence || m_guessed) {
            m_anchor.reset();
            ++m_reanchors;
        } else {
            m_disagreeing += Time(frames * 1'000'000'000 / m_sampleRate);
        }
    }
    if (!m_anchor) {
        m_anchor = measured;
        m_counted = 0;
        m_disagreeing = Time(0);
        m_guessed = false;
    }
    const Time at = counted();
    m_counted += frames;
    return at;
}

ContinuousAudioClock::Time ContinuousAudioClock::placeUnmeasured(Time guess, std::int64_t frames) {
    if (!m_anchor) {
        m_anchor = guess;
        m_counted = 0;
        m_disagreeing = Time(0);
        m_guessed = true;
    }
    const Time at = counted();
    m_counted += frames;
    return at;
}

} // namespace vesk::pulse
