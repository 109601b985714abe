/*
 * A circular buffer kept as a read index and a fill count, both in frames; the write position is
 * derived from them, so a full ring and an empty one stay distinct.
 */
#include "media/player/AudioRing.h"

#include <algorithm>
#include <cstring>

namespace vesk::media {

AudioRing::AudioRing(int capacityFrames, int channels)
    : m_channels(channels), m_capacity(capacityFrames), m_samples(static_cast<std::size_t>(capacityFrames) * channels) {}

int AudioRing::fill() const {
    std::lock_guard lock(m_mutex);
    return m_fill;
}

// A snapshot: another thread may change the fill once the lock is released, so write() clamps
// again.
int AudioRing::space() const {
    std::lock_guard lock(m_mutex);
    return m_capacity - m_fill;
}

int AudioRing::write(const float* samples, int frames) {
    std::lock_guard lock(m_mutex);
    const int taken = std::min(frames, m_capacity - m_fill);
    // With capacity 10, m_readAt 7 and m_fill 2, writing 4 frames puts one at 9, then three from
    // 0.
    int writeAt = (m_readAt + m_fill) % m_capacity;
    int left = taken;
    while (left > 0) {
        const int run = std::min(left, m_capacity - writeAt);
        std::memcpy(&m_samples[static_cast<std::size_t>(writeAt) * m_channels], samples,
                    static_cast<std::size_t>(run) * m_channels * sizeof(float));
        samples += static_cast<std::size_t>(run) * m_channels;
        writeAt = (writeAt + run) % m_capacity;
        left -= run;
    }
    m_fill += taken;
    return taken;
}

int AudioRing::read(float* samples, int frames) {
    std::lock_guard lock(m_mutex);
    const int given = std::min(frames, m_fill);
    int left = given;
    while (left > 0) {
        const int run = std::min(left, m_capacity - m_readAt);
        std::memcpy(samples, &m_samples[static_cast<std::size_t>(m_readAt) * m_channels],
                    static_cast<std::size_t>(run) * m_channels * sizeof(float));
        samples += static_cast<std::size_t>(run) * m_channels;
        m_readAt = (m_readAt + run) % m_capacity;
        left -= run;
    }
    // m_readAt has advanced by the same amount, so the derived write position stays put.
    m_fill -= given;
    return given;
}

// Leaves the old samples in place, unreachable at zero fill, and m_deviceBuffered as it was.
void AudioRing::clear() {
    std::lock_guard lock(m_mutex);
    m_readAt = 0;
    m_fill = 0;
}

} // namespace vesk::media
