/*
 * Rounds a request up to whole 2 MiB pages, then asks the kernel to back them with huge ones.
 */
#include "foundation/HugePages.h"

#include <cstdlib>

#include <sys/mman.h>

namespace vesk::HugePages {

void* allocate(std::size_t bytes) {
    constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    // Keeps the rounding below from wrapping.
    if (bytes == 0 || bytes > (std::size_t(-1) - kHugePage))
        return nullptr;
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory)
        ::madvise(memory, rounded, MADV_HUGEPAGE); // a hint: refused, the pages stay small
    return memory;
}

} // namespace vesk::HugePages
