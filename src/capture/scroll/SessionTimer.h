#pragma once

#include "foundation/SteadyClock.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <map>
#include <memory>

template <typename T>
class QPromise;

namespace vesk {

// Every wait of a scroll session goes through one of these, on the clock the session was
// given (the real one in the program, a manual one in tests). A wait that is cut short
// counts as finished: tearing the timer down finishes every pending wait, so nothing that
// awaits one is left hanging. GUI thread.
class SessionTimer {
public:
    explicit SessionTimer(TimerFactory& timers);
    ~SessionTimer();
    SessionTimer(const SessionTimer&) = delete;
    SessionTimer& operator=(const SessionTimer&) = delete;

    // Finishes after `delay`.
    QFuture<void> wait(std::chrono::nanoseconds delay);
    // Finishes every pending wait now.
    void finishAll();

private:
    struct Pending;
    void prune();

    TimerFactory& m_timers;
    QObject m_context;
    std::uint64_t m_next = 0;
    std::map<std::uint64_t, std::unique_ptr<Pending>> m_pending;
};

} // namespace vesk
