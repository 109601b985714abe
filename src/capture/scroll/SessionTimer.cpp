/*
 * Turns timer callbacks into futures: each wait keeps its timer and promise together in a map, and
 * the entry stays there after the timer fires, until a later wait prunes it or finishAll clears
 * the map.
 */
#include "capture/scroll/SessionTimer.h"

#include <QPromise>

namespace vesk {

struct SessionTimer::Pending {
    std::unique_ptr<Timer> timer;
    std::shared_ptr<QPromise<void>> promise;
};

namespace {

// Both the timer callback and finishAll end a promise through here, so whichever comes second
// changes nothing.
void finishOnce(QPromise<void>& promise) {
    if (!promise.future().isFinished())
        promise.finish();
}

} // namespace

SessionTimer::SessionTimer(TimerFactory& timers) : m_timers(timers) {}

SessionTimer::~SessionTimer() { finishAll(); }

void SessionTimer::prune() {
    // A timer is not destroyed from inside its own callback; finished ones go on the next
    // wait instead.
    std::erase_if(m_pending, [](const auto& entry) { return entry.second->promise->future().isFinished(); });
}

QFuture<void> SessionTimer::wait(std::chrono::nanoseconds delay) {
    prune();
    auto pending = std::make_unique<Pending>();
    pending->promise = std::make_shared<QPromise<void>>();
    pending->promise->start();
    QFuture<void> future = pending->promise->future();
    // The callback holds the promise weakly: the entry alone owns it, and a callback that runs
    // after the entry is gone does nothing.
    std::weak_ptr<QPromise<void>> weak = pending->promise;
    pending->timer = m_timers.createTimer(&m_context, [weak] {
        if (auto promise = weak.lock())
            finishOnce(*promise);
    });
    pending->timer->start(delay);
    m_pending.emplace(m_next++, std::move(pending));
    return future;
}

void SessionTimer::finishAll() {
    for (auto& [key, pending] : m_pending) {
        pending->timer->stop();
        finishOnce(*pending->promise);
    }
    m_pending.clear();
}

} // namespace vesk
