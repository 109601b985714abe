#pragma once

// Timing helpers of the benchmarks that wait in the GUI event loop: samples in
// milliseconds, their median, and waits that keep the loop running.

#include <chrono>
#include <functional>
#include <vector>

namespace vesk::bench {

using SampleClock = std::chrono::steady_clock;

double milliseconds(SampleClock::duration d);
// The middle sample (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> samples);
// Runs the event loop until `done` holds or `limit` has passed; returns `done()`.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Runs the event loop for `quiet`, so that what earlier work queued has settled.
void settle(std::chrono::milliseconds quiet);

} // namespace vesk::bench
