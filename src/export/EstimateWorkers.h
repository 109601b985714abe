#pragma once

#include <functional>

namespace vesk {

// Runs `work` on the threads the export windows measure sizes on: two at most, at the
// niceness of background work (10), so a burst of estimates never competes with the
// interface or a real export for the processor. The application waits for them when it
// ends, so no result reaches an application that is gone.
void runEstimateWork(std::function<void()> work);

} // namespace vesk
