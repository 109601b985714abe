#pragma once

#include "platform/AudioCaptureSource.h"
#include "platform/pulse/ContinuousAudioClock.h"

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>

struct pa_stream;
struct pa_operation;

namespace vesk::pulse {

class PulseContext;

// Records what the default output plays: the monitor of the default sink
// ("@DEFAULT_MONITOR@"), as 32-bit float, 48 kHz, stereo, interleaved, in buffers of
// about 20 ms. A buffer's time is taken when it is read, less the age the stream's
// latency reports for its first sample, and then kept continuous by ContinuousAudioClock.
// The latency the stream knows when it connects was measured before it held any sound,
// and for a monitor it still counts the output's latency from before our stream asked
// for a shorter one (hundreds of milliseconds off): the first buffers wait for a timing
// update asked for when they came, and are then timed back from it.
// Buffers arrive on the main-loop thread of the context. The server hands over what it
// captured in fragments and late on a busy machine: a stop first waits for the sound up
// to the stop time (drainUntil), then disconnects.
class PulseMonitorCapture final : public AudioCaptureSource {
public:
    explicit PulseMonitorCapture(std::shared_ptr<PulseContext> context, QByteArray sourceName = "@DEFAULT_MONITOR@");
    ~PulseMonitorCapture() override;

    Result<void> start(BufferCallback onBuffer) override;
    bool waitUntilFlowing(std::chrono::nanoseconds limit) override;
    bool drainUntil(std::chrono::nanoseconds hostTime, std::chrono::nanoseconds limit) override;
    void stop() override;

private:
    static void onRead(pa_stream* stream, std::size_t bytes, void* self);
    static void onState(pa_stream* stream, void* self);
    static void onTimingUpdate(pa_stream* stream, int success, void* self);
    void readAvailable();
    // Delivers a buffer whose first frame stands at `at`.
    void deliver(QByteArray samples, std::int64_t frames, std::chrono::nanoseconds at, bool measured);
    // Times and delivers what waited for the timing update.
    void deliverWaiting();

    std::shared_ptr<PulseContext> m_context;
    QByteArray m_sourceName;
    pa_stream* m_stream = nullptr;
    pa_operation* m_timingUpdate = nullptr;
    BufferCallback m_onBuffer;
    ContinuousAudioClock m_clock{kSampleRate};
    // Main-loop thread: the timing update after the first sound was asked for, has come
    // (or failed), and the sound read meanwhile, in order.
    bool m_timingAsked = false;
    bool m_timingFresh = false;
    QByteArray m_waiting;
    std::chrono::nanoseconds m_waitingSince{0};
    // The time just past the last sample delivered, for drainUntil.
    std::mutex m_deliveredMutex;
    std::condition_variable m_delivered;
    std::chrono::nanoseconds m_deliveredUntil{0};
};

} // namespace vesk::pulse
