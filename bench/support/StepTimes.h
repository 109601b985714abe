#pragma once

// Timing of the window benchmarks: each iteration times one step, reported as the
// median and the 95th percentile beside Google Benchmark's mean, and the wait for the X
// server (programs that include this link xcb).

#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace vesk::bench {

using StepClock = std::chrono::steady_clock;

// Waits until the X server has handled every request Qt sent (its pixels included).
inline void roundTrip() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Per-step times, reported as median and 95th percentile.
class Steps {
public:
    void add(StepClock::duration d) { m_ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }
    void report(benchmark::State& state) {
        if (m_ms.empty())
            return;
        std::sort(m_ms.begin(), m_ms.end());
        auto at = [&](double q) { return m_ms[std::min(m_ms.size() - 1, std::size_t(q * double(m_ms.size())))]; };
        state.counters["median_ms"] = at(0.5);
        state.counters["p95_ms"] = at(0.95);
    }

private:
    std::vector<double> m_ms;
};

// Times `step` once per iteration (after `prepare`, which is not timed) and reports the
// median and the 95th percentile beside the mean.
template <typename Step, typename Prepare>
void timeSteps(benchmark::State& state, Step step, Prepare prepare) {
    Steps steps;
    for (auto _ : state) {
        prepare();
        const auto start = StepClock::now();
        step();
        const auto took = StepClock::now() - start;
        steps.add(took);
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    steps.report(state);
}

template <typename Step>
void timeSteps(benchmark::State& state, Step step) {
    timeSteps(state, step, [] {});
}

} // namespace vesk::bench
