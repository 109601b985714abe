/*
 * Keeps started timers in a map sorted by deadline and start number, and fires them one by one as
 * time is advanced. Clock and timers hold raw pointers to each other, so both sides need a guard.
 * A timer unschedules itself when destroyed, and the clock's destructor clears a shared flag that
 * each timer checks before it touches the clock.
 */
#include "support/ManualClock.h"

#include <algorithm>

namespace vesk::test {

class ManualClock::ManualTimer final : public Timer {
public:
    ManualTimer(ManualClock* clock, QObject* context, std::function<void()> fn)
        : m_clock(clock), m_alive(clock->m_alive), m_context(context), m_fn(std::move(fn)) {}
    ~ManualTimer() override { stop(); }

    void start(std::chrono::nanoseconds delay) override {
        if (!*m_alive)
            return;
        m_clock->unschedule(this);
        m_clock->schedule(this, delay);
    }
    void stop() override {
        if (*m_alive)
            m_clock->unschedule(this);
    }
    bool isActive() const override { return m_scheduled && !m_context.isNull(); }

    ManualClock* m_clock;
    std::shared_ptr<bool> m_alive;
    QPointer<QObject> m_context;
    bool m_hadContext = true;
    std::function<void()> m_fn;
    bool m_scheduled = false;
    Key m_key{};
};

ManualClock::ManualClock(std::chrono::nanoseconds start) : m_now(start.count()) {}

ManualClock::~ManualClock() {
    *m_alive = false;
}

std::unique_ptr<Timer> ManualClock::createTimer(QObject* context, std::function<void()> onTimeout) {
    auto timer = std::make_unique<ManualTimer>(this, context, std::move(onTimeout));
    // Tells a timer created without a context, which may fire, from one whose context has since
    // been destroyed, which must not.
    timer->m_hadContext = context != nullptr;
    return timer;
}

void ManualClock::schedule(ManualTimer* timer, std::chrono::nanoseconds delay) {
    // A negative delay counts as zero. The sequence number keeps keys unique: two 5 ns timers
    // started at 100 may get {105, 0} and {105, 1}, so neither emplace is dropped.
    const Key key{m_now.load() + std::max<std::int64_t>(0, delay.count()), m_sequence++};
    m_queue.emplace(key, Entry{timer, timer->m_context});
    timer->m_key = key;
    timer->m_scheduled = true;
}

void ManualClock::unschedule(ManualTimer* timer) {
    if (!timer->m_scheduled)
        return;
    m_queue.erase(timer->m_key);
    timer->m_scheduled = false;
}

void ManualClock::advance(std::chrono::nanoseconds by) {
    advanceTo(now() + by);
}

void ManualClock::advanceTo(std::chrono::nanoseconds when) {
    while (!m_queue.empty() && m_queue.begin()->first.first <= when.count()) {
        auto it = m_queue.begin();
        ManualTimer* timer = it->second.timer;
        const bool contextGone = timer->m_hadContext && it->second.context.isNull();
        m_now = std::max(m_now.load(), it->first.first);
        // Leaves the queue before the callback runs, so a restart in there adds a fresh entry that
        // nothing here removes.
        m_queue.erase(it);
        timer->m_scheduled = false;
        if (contextGone)
            continue;
        // The callback may destroy the timer or restart it; copy what it needs first.
        auto fn = timer->m_fn;
        if (fn)
            fn();
    }
    // A callback may advance the clock further itself: if it reaches 150 during advanceTo(110),
    // the time stays 150.
    m_now = std::max(m_now.load(), when.count());
}

std::size_t ManualClock::activeTimers() const {
    return static_cast<std::size_t>(std::count_if(m_queue.begin(), m_queue.end(), [](const auto& e) {
        return !e.second.timer->m_hadContext || !e.second.context.isNull();
    }));
}

} // namespace vesk::test
