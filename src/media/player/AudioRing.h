#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace vesk::media {

// The sound waiting between the decoding thread, which writes it, and the sound thread,
// which hands it to the device: interleaved float frames in a fixed ring. Any thread;
// the lock is held only for a copy.
class AudioRing {
public:
    AudioRing(int capacityFrames, int channels);

    int channels() const { return m_channels; }
    int capacity() const { return m_capacity; }
    // Frames that can be read, and frames that can be written.
    int fill() const;
    int space() const;

    // Writes what fits of `frames` frames; returns how many were taken.
    int write(const float* samples, int frames);
    // Reads up to `frames` frames; returns how many were read.
    int read(float* samples, int frames);
    void clear();

    // Frames the output device has taken from the ring and not yet played, as the sound
    // thread last saw it.
    int deviceBuffered() const { return m_deviceBuffered.load(std::memory_order_relaxed); }
    void setDeviceBuffered(int frames) { m_deviceBuffered.store(frames, std::memory_order_relaxed); }

private:
    const int m_channels;
    const int m_capacity;
    mutable std::mutex m_mutex;
    std::vector<float> m_samples;
    int m_readAt = 0;
    int m_fill = 0;
    std::atomic<int> m_deviceBuffered{0};
};

} // namespace vesk::media
