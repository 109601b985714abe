#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace vesk {

// Gives the calling thread the niceness of the desktop's background work (10), once per
// thread. Linux keeps niceness per thread, and Qt's own thread priorities change nothing
// under the default scheduling policy, so a pool's LowPriority alone would let its work
// compete with the GUI thread for the processor.
inline void lowerThisThreadToBackground() {
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
}

} // namespace vesk
