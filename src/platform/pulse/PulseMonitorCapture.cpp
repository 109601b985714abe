#include "platform/pulse/PulseMonitorCapture.h"

#include "platform/pulse/PulseContext.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <ctime>

namespace vesk::pulse {
namespace {

constexpr pa_sample_spec kSpec{PA_SAMPLE_FLOAT32LE, AudioCaptureSource::kSampleRate, AudioCaptureSource::kChannelCount};
constexpr int kFrameBytes = 4 * AudioCaptureSource::kChannelCount;
constexpr pa_usec_t kFragmentUsec = 20'000;
// Delivered nothing for this long before the time waited for: the stream is not flowing.
constexpr std::chrono::seconds kStalled{1};

std::chrono::nanoseconds monotonicNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

} // namespace

PulseMonitorCapture::PulseMonitorCapture(std::shared_ptr<PulseContext> context, QByteArray sourceName)
    : m_context(std::move(context)), m_sourceName(std::move(sourceName)) {}

PulseMonitorCapture::~PulseMonitorCapture() { stop(); }

void PulseMonitorCapture::onState(pa_stream*, void* self) {
    auto* capture = static_cast<PulseMonitorCapture*>(self);
    pa_threaded_mainloop_signal(capture->m_context->mainloop(), 0);
}

void PulseMonitorCapture::onRead(pa_stream*, std::size_t, void* self) { static_cast<PulseMonitorCapture*>(self)->readAvailable(); }

Result<void> PulseMonitorCapture::start(BufferCallback onBuffer) {
    const QString doing = QStringLiteral("recording the system audio");
    PulseContext::Lock lock(*m_context);
    if (m_stream)
        return {};
    m_onBuffer = std::move(onBuffer);
    m_clock = ContinuousAudioClock(kSampleRate);
    {
        std::lock_guard delivered(m_deliveredMutex);
        m_deliveredUntil = std::chrono::nanoseconds(0);
    }
    m_stream = pa_stream_new(m_context->context(), "Vesk system audio", &kSpec, nullptr);
    if (!m_stream)
        return fail(PulseError::fromCode(pa_context_errno(m_context->context()), doing));
    pa_stream_set_state_callback(m_stream, onState, this);
    pa_stream_set_read_callback(m_stream, onRead, this);
    // Only the fragment size matters for recording; the rest keeps the server's choice.
    pa_buffer_attr attributes{std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1), std::uint32_t(-1),
                              std::uint32_t(pa_usec_to_bytes(kFragmentUsec, &kSpec))};
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
    if (pa_stream_connect_record(m_stream, m_sourceName.constData(), &attributes, flags) < 0) {
        const int code = pa_context_errno(m_context->context());
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        return fail(PulseError::fromCode(code, doing));
    }
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        if (state == PA_STREAM_READY)
            return {};
        if (!PA_STREAM_IS_GOOD(state)) {
            const int code = pa_context_errno(m_context->context());
            pa_stream_set_state_callback(m_stream, nullptr, nullptr);
            pa_stream_set_read_callback(m_stream, nullptr, nullptr);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
            return fail(PulseError::fromCode(code, doing));
        }
        pa_threaded_mainloop_wait(m_context->mainloop());
    }
}

bool PulseMonitorCapture::drainUntil(std::chrono::nanoseconds hostTime, std::chrono::nanoseconds limit) {
    {
        PulseContext::Lock lock(*m_context);
        if (!m_stream)
            return true;
    }
    std::unique_lock lock(m_deliveredMutex);
    // A stream that delivers nothing (its sink is suspended) has nothing on its way.
    if (m_deliveredUntil <= std::chrono::nanoseconds(0) || hostTime - m_deliveredUntil > kStalled)
        return true;
    return m_delivered.wait_for(lock, limit, [&] { return m_deliveredUntil >= hostTime; });
}

void PulseMonitorCapture::stop() {
    PulseContext::Lock lock(*m_context);
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_onBuffer = nullptr;
}

// On the main-loop thread, with its lock held.
void PulseMonitorCapture::readAvailable() {
    for (;;) {
        // The age of the next sample to read, which is the first one peek hands out.
        pa_usec_t latency = 0;
        int negative = 0;
        const bool timed = pa_stream_get_latency(m_stream, &latency, &negative) == 0;
        const auto readAt = monotonicNow();
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data && bytes >= std::size_t(kFrameBytes)) {
            const std::int64_t frames = std::int64_t(bytes) / kFrameBytes;
            const auto age = std::chrono::microseconds(std::int64_t(latency));
            CapturedAudio buffer;
            buffer.samples = QByteArray(static_cast<const char*>(data), qsizetype(frames * kFrameBytes));
            buffer.frames = frames;
            buffer.hostTime = timed ? m_clock.place(negative ? readAt + age : readAt - age, frames)
                                    : m_clock.placeUnmeasured(readAt, frames);
            const auto until = buffer.hostTime + std::chrono::nanoseconds(frames * 1'000'000'000 / kSampleRate);
            if (m_onBuffer)
                m_onBuffer(std::move(buffer));
            {
                std::lock_guard delivered(m_deliveredMutex);
                m_deliveredUntil = std::max(m_deliveredUntil, until);
            }
            m_delivered.notify_all();
        }
        // A hole (no data) is dropped like data; the next buffer's time shows the gap.
        pa_stream_drop(m_stream);
    }
}

} // namespace vesk::pulse
