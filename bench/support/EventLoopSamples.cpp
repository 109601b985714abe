/*
 * Converts and summarises timing samples, and pumps the Qt event loop until a condition holds or a
 * time has passed.
 */
#include "support/EventLoopSamples.h"

#include <QCoreApplication>

#include <algorithm>

namespace vesk::bench {

double milliseconds(SampleClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, so the caller's samples keep their order. For 4, 1, 3, 2 the result is (2 +
// 3) / 2 = 2.5.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = SampleClock::now() + limit;
    while (!done() && SampleClock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    // Asked once more after the loop, so a condition that came true in the last pass counts even
    // past the limit.
    return done();
}

void settle(std::chrono::milliseconds quiet) {
    const auto end = SampleClock::now() + quiet;
    while (SampleClock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace vesk::bench
