#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vesk {

// Monotonic time for the rules that are written in seconds (debounces, admission windows,
// playback clocks). Injected wherever such a rule lives, so a test can move time itself
// instead of sleeping. Safe to read from any thread.
class SteadyClock {
public:
    virtual ~SteadyClock() = default;
    // Time since an arbitrary fixed point; never goes back.
    virtual std::chrono::nanoseconds now() const = 0;
    double nowSeconds() const;
};

// A single-shot timer that can be started again (a restart moves its deadline). It fires
// on the thread of its context object; destroying it cancels it.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void start(std::chrono::nanoseconds delay) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Makes timers that run on the same clock as a SteadyClock.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    // `onTimeout` runs on the GUI thread; never after `context` has been destroyed.
    virtual std::unique_ptr<Timer> createTimer(QObject* context, std::function<void()> onTimeout) = 0;
    // Fire and forget: `fn` runs once after `delay`, unless `context` is destroyed first.
    void singleShot(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fn);
};

// The real clock (CLOCK_MONOTONIC) and precise QTimers on it.
class SystemClock final : public SteadyClock, public TimerFactory {
public:
    static SystemClock& shared();
    std::chrono::nanoseconds now() const override;
    std::unique_ptr<Timer> createTimer(QObject* context, std::function<void()> onTimeout) override;
};

} // namespace vesk
