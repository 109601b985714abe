#pragma once

// Timing of steps that end when the X server holds the pixels, shared by the canvas
// benchmarks: a step runs once per iteration and is reported as the median and the 95th
// percentile of the steps (counters median_ms and p95_ms; the time column is their mean).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace vesk::bench {

// Waits until the X server has handled every request Qt sent (its pixels included).
void roundTrip();
// Paints what is pending now and waits for the server.
void flushToScreen();

class Steps {
public:
    using Clock = std::chrono::steady_clock;
    void add(Clock::duration d);
    void report(benchmark::State& state) const;

private:
    std::vector<double> m_ms;
};

// Times `step` once per iteration (after `prepare`, which is not timed), as manual time.
void timeSteps(benchmark::State& state, const std::function<void()>& step, const std::function<void()>& prepare = {});

} // namespace vesk::bench
