#pragma once

#include "platform/AudioCaptureSource.h"
#include "platform/pulse/ContinuousAudioClock.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>

struct pa_stream;

namespace vesk::pulse {

class PulseContext;

// Records what the default output plays: the monitor of the default sink
// ("@DEFAULT_MONITOR@"), as 32-bit float, 48 kHz, stereo, interleaved, in buffers of
// about 20 ms. A buffer's time is taken when it is read, less the age the stream's
// latency reports for its first sample, and then kept continuous by ContinuousAudioClock.
// Buffers arrive on the main-loop thread of the context. The server hands over what it
// captured in fragments and late on a busy machine: a stop first waits for the sound up
// to the stop time (drainUntil), then disconnects.
class PulseMonitorCapture final : public AudioCaptureSource {
public:
    explicit PulseMonitorCapture(std::shared_ptr<PulseContext> context, QByteArray sourceName = "@DEFAULT_MONITOR@");
    ~PulseMonitorCapture() override;

    Result<void> start(BufferCallback onBuffer) override;
    bool drainUntil(std::chrono::nanoseconds hostTime, std::chrono::nanoseconds limit) override;
    void stop() override;

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onState(pa_stream* stream, void* self);
    void readAvailable();

    std::shared_ptr<PulseContext> m_context;
    QByteArray m_sourceName;
    pa_stream* m_stream = nullptr;
    BufferCallback m_onBuffer;
    ContinuousAudioClock m_clock{kSampleRate};
    // The time just past the last sample delivered, for drainUntil.
    std::mutex m_deliveredMutex;
    std::condition_variable m_delivered;
    std::chrono::nanoseconds m_deliveredUntil{0};
};

} // namespace vesk::pulse
