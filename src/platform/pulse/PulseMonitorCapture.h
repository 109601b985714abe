#pragma once

#include "platform/AudioCaptureSource.h"
#include "platform/pulse/ContinuousAudioClock.h"

#include <QByteArray>

#include <memory>

struct pa_stream;

namespace vesk::pulse {

class PulseContext;

// Records what the default output plays: the monitor of the default sink
// ("@DEFAULT_MONITOR@"), as 32-bit float, 48 kHz, stereo, interleaved, in buffers of
// about 20 ms. A buffer's time is taken when it is read, less the age the stream's
// latency reports for its first sample, and then kept continuous by ContinuousAudioClock.
// Buffers arrive on the main-loop thread of the context.
class PulseMonitorCapture final : public AudioCaptureSource {
public:
    explicit PulseMonitorCapture(std::shared_ptr<PulseContext> context, QByteArray sourceName = "@DEFAULT_MONITOR@");
    ~PulseMonitorCapture() override;

    Result<void> start(BufferCallback onBuffer) override;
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
};

} // namespace vesk::pulse
