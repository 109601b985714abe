#pragma once

#include <cstddef>

namespace vesk::HugePages {

// Memory for one large buffer that the kernel may back with huge pages (transparent huge
// pages, 2 MiB each): aligned to them and marked for them. The first touch of a fresh
// buffer then costs one page fault for every 2 MiB instead of one for every 4 KiB, which
// is most of what a first copy of a whole 5K screenshot costs. Where the system gives no
// huge pages the memory is ordinary. At least `bytes` long; release it with std::free.
// Null when it cannot be had.
void* allocate(std::size_t bytes);

} // namespace vesk::HugePages
