#include "platform/FreedMemory.h"

#include <cstdio>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk::FreedMemory {
namespace {

// The resident set from /proc/self/statm (its second field, in pages).
std::uint64_t residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    const long page = ::sysconf(_SC_PAGESIZE);
    return read == 2 && page > 0 ? resident * std::uint64_t(page) : 0;
}

} // namespace

Returned returnToSystem() {
    Returned returned;
    returned.residentBefore = residentBytes();
#if defined(__GLIBC__)
    // 0: keep no pad at the top of the main heap; every arena's free pages go, not only
    // the main heap's top.
    ::malloc_trim(0);
#endif
    returned.residentAfter = residentBytes();
    return returned;
}

void shareOneHeap() {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace vesk::FreedMemory
