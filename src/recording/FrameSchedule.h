#pragma once

#include <chrono>
#include <cstdint>

namespace vesk {

// The ticks of a recording's frame clock: tick n falls due at start + n / fps, on the
// absolute timeline, so waiting never adds up into drift. After a tick that ended late
// the ticks whose time has passed are skipped, not caught up in a burst; a tick missed
// by less than half a frame is still taken, late, rather than lost.
class FrameSchedule {
public:
    using Time = std::chrono::nanoseconds;

    FrameSchedule(Time start, int fps) : m_start(start), m_fps(fps > 0 ? fps : 1) {}

    Time deadline(std::int64_t tick) const {
        return m_start + Time(tick / m_fps * 1'000'000'000 + tick % m_fps * 1'000'000'000 / m_fps);
    }

    // The tick to wait for after `current`, whose work ended at `now`: the next tick
    // when it is not yet due or fell due less than half a frame ago; after a longer
    // delay the latest tick that fell due within the last half frame, else the first
    // one still to come. `skipped` grows by the ticks passed over.
    std::int64_t next(std::int64_t current, Time now, std::int64_t& skipped) const {
        std::int64_t tick = current + 1;
        const Time grace = period() / 2;
        if (deadline(tick) + grace < now) {
            const std::int64_t last = latestDue(now);
            tick = std::max(tick, now - deadline(last) <= grace ? last : last + 1);
        }
        skipped += tick - current - 1;
        return tick;
    }

    // The latest tick due by `now` (negative before the start), found by arithmetic
    // rather than by stepping through a long stall.
    std::int64_t latestDue(Time now) const {
        const std::int64_t elapsed = (now - m_start).count();
        std::int64_t last = elapsed / 1'000'000'000 * m_fps + elapsed % 1'000'000'000 * m_fps / 1'000'000'000;
        while (deadline(last) > now)
            --last;
        while (deadline(last + 1) <= now)
            ++last;
        return last;
    }

    Time period() const { return Time(1'000'000'000 / m_fps); }
    int fps() const { return m_fps; }

private:
    Time m_start;
    std::int64_t m_fps;
};

} // namespace vesk
