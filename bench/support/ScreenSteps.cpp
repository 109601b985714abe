/*
 * Times steps that draw through Qt and waits for the X server, so that its share of the work can
 * be counted. timeSteps collects the durations in Steps, which turns them into counters after the
 * last iteration.
 */
#include "support/ScreenSteps.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace vesk::bench {

void roundTrip() {
    // Null when Qt runs on a platform other than X11; there is then no server to wait for.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    xcb_connection_t* c = x11->connection();
    // The server handles a connection's requests in order, so this reply shows that the earlier
    // ones are done.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void flushToScreen() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

void Steps::add(Clock::duration d) { m_ms.push_back(std::chrono::duration<double, std::milli>(d).count()); }

void Steps::report(benchmark::State& state) const {
    if (m_ms.empty())
        return;
    std::vector<double> sorted = m_ms;
    std::sort(sorted.begin(), sorted.end());
    // Picks a sample without interpolating: of 10 sorted samples, 0.5 takes index 5 and 0.95 takes
    // index 9. The min keeps q = 1 inside the vector.
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, std::size_t(q * double(sorted.size())))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p95_ms"] = at(0.95);
}

void timeSteps(benchmark::State& state, const std::function<void()>& step, const std::function<void()>& prepare) {
    Steps steps;
    for (auto _ : state) {
        if (prepare)
            prepare();
        const auto start = Steps::Clock::now();
        step();
        const auto took = Steps::Clock::now() - start;
        steps.add(took);
        // Google Benchmark uses this time only for benchmarks registered with UseManualTime.
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
    steps.report(state);
}

} // namespace vesk::bench
