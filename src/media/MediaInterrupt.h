#pragma once

#include <atomic>
#include <chrono>

namespace vesk::media {

// When a blocking media call gives up: at a deadline on the monotonic clock, or as soon
// as the caller's stop flag reads true. FFmpeg polls it while it opens and reads a
// file, and our own reading and decoding loops poll it between packets, so a stalled
// file (a FIFO that never delivers, a hung network volume) cannot hold a thread for
// longer than the caller allows. The default never gives up.
struct MediaInterrupt {
    using Clock = std::chrono::steady_clock;

    Clock::time_point deadline = Clock::time_point::max();
    // Read from the working thread; written by whoever wants the call to end early.
    const std::atomic<bool>* stop = nullptr;

    // Gives up `limit` from now, or when `stop` is set.
    static MediaInterrupt within(std::chrono::nanoseconds limit, const std::atomic<bool>* stop = nullptr) {
        return MediaInterrupt{Clock::now() + std::chrono::duration_cast<Clock::duration>(limit), stop};
    }

    bool isDue() const {
        if (stop && stop->load(std::memory_order_relaxed))
            return true;
        return deadline != Clock::time_point::max() && Clock::now() >= deadline;
    }
};

} // namespace vesk::media
