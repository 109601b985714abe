#pragma once

#include "foundation/Error.h"

#include <QByteArray>

#include <chrono>
#include <functional>

namespace vesk {

// One buffer of captured sound: interleaved 32-bit float samples, 48 kHz stereo.
struct CapturedAudio {
    QByteArray samples;
    std::int64_t frames = 0;
    // CLOCK_MONOTONIC time of the first sample, kept continuous from buffer to buffer.
    std::chrono::nanoseconds hostTime{0};
};

// A sound source of a recording (the system audio of the sound server). Buffers arrive
// on a thread of the source; the callback must return quickly and never block.
class AudioCaptureSource {
public:
    using BufferCallback = std::function<void(CapturedAudio)>;

    static constexpr int kSampleRate = 48000;
    static constexpr int kChannelCount = 2;

    virtual ~AudioCaptureSource() = default;
    // Starts delivering buffers to `onBuffer`.
    virtual Result<void> start(BufferCallback onBuffer) = 0;
    // Waits, at most `limit`, until the first buffer has been delivered: a sound server
    // can take up to its output's latency (seconds) to hand over its first sound. False
    // when the limit came first. A source that delivers from its start has nothing to
    // wait for.
    virtual bool waitUntilFlowing(std::chrono::nanoseconds limit) {
        (void)limit;
        return true;
    }
    // Waits, at most `limit`, until the sound captured up to `hostTime` (CLOCK_MONOTONIC)
    // has been delivered, so that a stop keeps the last moments that a busy machine has
    // not read yet. False when the limit came first. A source that hands over every
    // buffer as it captures has nothing to wait for.
    virtual bool drainUntil(std::chrono::nanoseconds hostTime, std::chrono::nanoseconds limit) {
        (void)hostTime;
        (void)limit;
        return true;
    }
    // After it returns no callback runs any more.
    virtual void stop() = 0;
};

} // namespace vesk
