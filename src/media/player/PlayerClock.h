#pragma once

#include "foundation/SteadyClock.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace vesk::media {

// The player time: anchorMedia + (now - anchorHost) * rate, clamped to 0 ... duration,
// on an injected steady clock. Held, it stands at its anchor whatever the rate (a seek
// waiting for its first frame). Readable from any thread; written by the GUI thread.
class PlayerClock {
public:
    PlayerClock(const SteadyClock& clock, double duration) : m_clock(clock), m_duration(duration) {}

    double duration() const { return m_duration; }
    double time() const;
    float rate() const;
    bool isHeld() const;
    // The rate is above 0 and the clock is not held.
    bool isMoving() const;

    // Anchors the clock at `media` now.
    void set(double media, float rate, bool held);

    // The clock reading when the player time reaches `media`; absent when the clock
    // does not move. Never before now.
    std::optional<std::chrono::nanoseconds> hostTimeOf(double media) const;
    std::chrono::nanoseconds now() const { return m_clock.now(); }

private:
    double timeLocked(std::chrono::nanoseconds now) const;

    const SteadyClock& m_clock;
    const double m_duration;
    mutable std::mutex m_mutex;
    double m_anchorMedia = 0;
    std::chrono::nanoseconds m_anchorHost{};
    float m_rate = 0;
    bool m_held = false;
};

} // namespace vesk::media
