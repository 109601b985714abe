#pragma once

#include <chrono>

#include <sys/types.h>

namespace vesk {

// Waits until the process `pid` has ended, at most `limit`, without polling in a loop (a
// pidfd becomes readable when its process exits). True when the process has ended or never
// existed; false when it still runs at the limit or cannot be watched (then the caller
// goes on as if it had waited the whole time). Blocks the calling thread.
bool waitForProcessExit(pid_t pid, std::chrono::milliseconds limit);

} // namespace vesk
