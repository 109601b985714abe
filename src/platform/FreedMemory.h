#pragma once

#include <cstdint>

namespace vesk::FreedMemory {

// The process's resident memory before and after a return, in bytes (0 where /proc could
// not be read).
struct Returned {
    std::uint64_t residentBefore = 0;
    std::uint64_t residentAfter = 0;
};

// Hands the pages of memory that the program has freed, but the C library still keeps,
// back to the system.
//
// Why this is needed: glibc serves a request from its heaps unless it is bigger than its
// mmap threshold, and it raises that threshold to the size of every mapped block that is
// freed (up to 32 MiB). After the first 4K capture (a 3840x2160 image is 31.6 MiB) every
// image of the capture road comes from the heaps, where a small block allocated after it
// keeps the space below from being returned when the image is freed; over a session of
// captures the free holes pile up in every arena the workers touched. Fixing the threshold
// instead keeps the heaps from growing but makes every image-sized buffer a fresh mapping
// to fault in, which the canvas, allocating such buffers on each pointer move, cannot
// afford. So the holes stay available for reuse while the user works and their pages are
// given back once a piece of work that made them (a capture) is over.
//
// Only the main heap gives back its top: the heaps of other threads ("arenas") keep free
// space at their top up to the trim threshold, which glibc raises with the mmap threshold
// to 64 MiB, so a worker that once encoded a 4K image keeps a 64 MiB heap resident for
// good, and every worker thread may have one. shareOneHeap() makes all threads use the main
// heap, so that everything freed can be returned here.
//
// Costs a walk of the free lists of every arena and one madvise per free run of pages;
// other threads' allocations wait for their arena meanwhile. Any thread. Without glibc
// nothing is done.
Returned returnToSystem();

// Makes every thread allocate from the main heap (see above). The workers of this program
// allocate few and large blocks (images, encoded files), whose lock waits are small beside
// the work on them; most small blocks come from each thread's own cache without the lock.
// Call it first in main(), before any thread has allocated: a thread keeps the heap it
// first used. Without glibc nothing is done.
void shareOneHeap();

} // namespace vesk::FreedMemory
