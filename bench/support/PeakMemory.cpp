/*
 * Reads memory figures from /proc/self/status and uses them to measure how far a piece of work
 * raises the resident set.
 */
#include "support/PeakMemory.h"

#include <malloc.h>

#include <cstring>
#include <fstream>
#include <string>

namespace vesk::bench {

long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    // The colon must follow directly, so a name that is only the beginning of a longer field does
    // not match.
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::stol(line.substr(length + 1));
    return -1;
}

double peakGrowthMB(const std::function<void()>& work) {
    malloc_trim(0);
    // The temporary stream is closed at the end of this statement, so the reset takes effect
    // before the work starts.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    work();
    const long peak = statusKilobytes("VmHWM");
    return (peak - before) / 1024.0;
}

} // namespace vesk::bench
