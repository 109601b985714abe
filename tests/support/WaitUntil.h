#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace vesk::test {

// Runs the event loop until `condition` holds or `limit` has passed; returns the condition.
// For results that arrive through queued calls, D-Bus or other processes. The default
// limit is for a machine under full load with sanitizers on (a first window of a suite
// has taken over ten seconds to paint there); a wait that succeeds returns at once.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // The answer is the last evaluation that ended the wait: asking again afterwards could
    // see a later state (or repeat a condition's side effect) and report a wait that
    // succeeded as failed.
    QElapsedTimer clock;
    clock.start();
    bool holds = condition();
    while (!holds && clock.elapsed() < limit.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        holds = condition();
    }
    return holds;
}

// Runs the event loop until everything posted before this call has run (a call posted now
// comes after it); false when that takes longer than `limit`. For a check that something
// queued did not happen as well.
inline bool drainPostedEvents(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    // Shared: a call that runs after a wait that gave up finds its flag still there.
    const auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [ran] { *ran = true; }, Qt::QueuedConnection);
    return waitUntil([&] { return *ran; }, limit);
}

} // namespace vesk::test
