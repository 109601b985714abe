#pragma once

#include "foundation/SteadyClock.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vesk::test {

// A clock that moves only when the test says so, with timers on it. Advancing fires every
// timer that falls due, in deadline order (timers with the same deadline in the order they
// were started), and now() reads each deadline while its callback runs, so code that reads
// the clock in a callback sees the time it was meant to run at. Timers started by a
// callback fire in the same advance when they fall within it. GUI thread only, except
// now(), which any thread may read.
class ManualClock final : public SteadyClock, public TimerFactory {
public:
    explicit ManualClock(std::chrono::nanoseconds start = std::chrono::seconds(1000));
    ~ManualClock() override;

    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(m_now.load()); }
    std::unique_ptr<Timer> createTimer(QObject* context, std::function<void()> onTimeout) override;

    void advance(std::chrono::nanoseconds by);
    void advanceTo(std::chrono::nanoseconds when);
    // Timers started and not yet fired, stopped or destroyed (context gone counts as gone).
    std::size_t activeTimers() const;

private:
    class ManualTimer;
    struct Entry {
        ManualTimer* timer;
        QPointer<QObject> context;
    };
    using Key = std::pair<std::int64_t, std::uint64_t>; // deadline, start order

    void schedule(ManualTimer* timer, std::chrono::nanoseconds delay);
    void unschedule(ManualTimer* timer);

    std::atomic<std::int64_t> m_now;
    std::uint64_t m_sequence = 0;
    std::map<Key, Entry> m_queue;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vesk::test
