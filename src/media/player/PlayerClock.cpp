/*
 * Computes the player time on demand from an anchor, a media time paired with the host time at
 * which it was set, so nothing has to tick. set() replaces anchor, rate and hold under one lock,
 * and readers never see a mixture. hostTimeOf() runs the same line backwards, from media time to
 * host time.
 */
#include "media/player/PlayerClock.h"

#include <algorithm>
#include <cmath>

namespace vesk::media {

double PlayerClock::timeLocked(std::chrono::nanoseconds now) const {
    if (m_rate <= 0 || m_held)
        return m_anchorMedia;
    const double elapsed = std::chrono::duration<double>(now - m_anchorHost).count();
    // The upper bound is never below the anchor: with duration 10 and anchor 10.2, the time stays
    // at 10.2.
    return std::clamp(m_anchorMedia + elapsed * m_rate, 0.0, std::max(m_duration, m_anchorMedia));
}

double PlayerClock::time() const {
    const auto now = m_clock.now();
    std::lock_guard lock(m_mutex);
    return timeLocked(now);
}

float PlayerClock::rate() const {
    std::lock_guard lock(m_mutex);
    return m_rate;
}

bool PlayerClock::isHeld() const {
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool PlayerClock::isMoving() const {
    std::lock_guard lock(m_mutex);
    return m_rate > 0 && !m_held;
}

void PlayerClock::set(double media, float rate, bool held) {
    const auto now = m_clock.now();
    std::lock_guard lock(m_mutex);
    m_anchorMedia = media;
    m_anchorHost = now;
    m_rate = rate;
    m_held = held;
}

std::optional<std::chrono::nanoseconds> PlayerClock::hostTimeOf(double media) const {
    std::lock_guard lock(m_mutex);
    if (m_rate <= 0 || m_held)
        return std::nullopt;
    // Rounded up to the clock's nanosecond; what the division may still leave short,
    // the player's slack absorbs.
    const double seconds = (media - m_anchorMedia) / m_rate;
    // Anchored at 2 s with rate 2, media 5 falls due 1.5 s after the anchor.
    const auto offset = std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(std::max(0.0, seconds) * 1e9)));
    return std::max(m_anchorHost + offset, m_clock.now());
}

} // namespace vesk::media
