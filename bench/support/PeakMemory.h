#pragma once

// Peak memory of a piece of work, for the benchmarks that report it.
//
// The figure is the growth of the process's resident set while the work runs: the
// kernel's high-water mark (VmHWM) is reset through /proc/self/clear_refs before the work
// and read back after it, less the resident set before it. Whatever is resident before
// the call (the input images, the document) is not counted, so the figure is what the
// work itself adds.

#include <functional>

namespace vesk::bench {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when it is missing.
long statusKilobytes(const char* field);

// Runs `work` once and returns how far the resident set grew above its size before the
// call, in megabytes. Freed heap is handed back to the system first, so that memory an
// earlier iteration left in the allocator is not counted as already resident.
double peakGrowthMB(const std::function<void()>& work);

} // namespace vesk::bench
