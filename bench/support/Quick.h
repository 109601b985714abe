#pragma once

// The short runs scripts/bench --quick asks for (VESK_BENCH_QUICK=1), to measure one area
// in minutes: benchmarks that fix their own counts of steps, samples or repetitions take
// the smaller count then. Read when the benchmarks are registered.

#include <cstdlib>
#include <cstring>

namespace vesk::bench {

inline bool quickRun() {
    const char* value = std::getenv("VESK_BENCH_QUICK");
    return value && *value && std::strcmp(value, "0") != 0;
}

// `full` in a normal run, `quick` in a quick one.
inline int runs(int full, int quick) { return quickRun() ? quick : full; }

} // namespace vesk::bench
