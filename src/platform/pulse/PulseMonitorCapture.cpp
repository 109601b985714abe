#include "platform/pulse/PulseMonitorCapture.h"

#include "platform/pulse/PulseContext.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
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
// A timing update answers within milliseconds; one that does not come holds the first
// sound no longer than this, which is then timed as well as the stream can.
constexpr std::chrono::milliseconds kTimingWait{500};
constexpr std::int64_t kFragmentFrames = std::int64_t(kFragmentUsec) * AudioCaptureSource::kSampleRate / 1'000'000;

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

void PulseMonitorCapture::onTimingUpdate(pa_stream*, int, void* self) {
    auto* capture = static_cast<PulseMonitorCapture*>(self);
    if (capture->m_timingUpdate) {
        pa_operation_unref(capture->m_timingUpdate);
        capture->m_timingUpdate = nullptr;
    }
    // A failed update leaves the timing the stream has, which is still the best there is.
    capture->deliverWaiting();
}

Result<void> PulseMonitorCapture::start(BufferCallback onBuffer) {
    const QString doing = QStringLiteral("recording the system audio");
    PulseContext::Lock lock(*m_context);
    if (m_stream)
        return {};
    m_onBuffer = std::move(onBuffer);
    m_clock = ContinuousAudioClock(kSampleRate);
    m_timingAsked = false;
    m_timingFresh = false;
    m_waiting.clear();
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
    // Not held monotonic: a later timing update that moves the time back would freeze it
    // for as long, and the clock keeps the sound continuous itself.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                         PA_STREAM_NOT_MONOTONIC);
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

bool PulseMonitorCapture::waitUntilFlowing(std::chrono::nanoseconds limit) {
    {
        PulseContext::Lock lock(*m_context);
        if (!m_stream)
            return true;
    }
    std::unique_lock lock(m_deliveredMutex);
    return m_delivered.wait_for(lock, limit, [&] { return m_deliveredUntil > std::chrono::nanoseconds(0); });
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
    if (m_timingUpdate) {
        pa_operation_cancel(m_timingUpdate);
        pa_operation_unref(m_timingUpdate);
        m_timingUpdate = nullptr;
    }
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
        const bool timed = m_timingFresh && pa_stream_get_latency(m_stream, &latency, &negative) == 0;
        const auto readAt = monotonicNow();
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (data && bytes >= std::size_t(kFrameBytes)) {
            const std::int64_t frames = std::int64_t(bytes) / kFrameBytes;
            QByteArray samples(static_cast<const char*>(data), qsizetype(frames * kFrameBytes));
            if (!m_timingFresh) {
                m_waiting.append(samples);
                if (!m_timingAsked) {
                    m_timingAsked = true;
                    m_waitingSince = readAt;
                    m_timingUpdate = pa_stream_update_timing_info(m_stream, onTimingUpdate, this);
                }
            } else {
                const auto age = std::chrono::microseconds(std::int64_t(latency));
                deliver(std::move(samples), frames, negative ? readAt + age : readAt - age, timed);
            }
        }
        // A hole (no data) is dropped like data; the next buffer's time shows the gap.
        pa_stream_drop(m_stream);
        if (!m_timingFresh && m_timingAsked && (!m_timingUpdate || readAt - m_waitingSince > kTimingWait))
            deliverWaiting();
    }
}

// On the main-loop thread, with its lock held. The latency now is the age of the sample
// after the last one waiting, so the first of them stands that many frames earlier.
void PulseMonitorCapture::deliverWaiting() {
    if (m_timingFresh)
        return;
    m_timingFresh = true;
    pa_usec_t latency = 0;
    int negative = 0;
    const bool timed = pa_stream_get_latency(m_stream, &latency, &negative) == 0;
    const auto now = monotonicNow();
    const auto age = std::chrono::microseconds(std::int64_t(latency));
    const std::int64_t total = m_waiting.size() / kFrameBytes;
    const auto next = timed ? (negative ? now + age : now - age) : now;
    auto at = next - std::chrono::nanoseconds(total * 1'000'000'000 / kSampleRate);
    // Handed on in buffers of the stream's own size.
    for (std::int64_t done = 0; done < total;) {
        const std::int64_t frames = std::min(kFragmentFrames, total - done);
        deliver(m_waiting.mid(qsizetype(done * kFrameBytes), qsizetype(frames * kFrameBytes)), frames, at, timed);
        at += std::chrono::nanoseconds(frames * 1'000'000'000 / kSampleRate);
        done += frames;
    }
    m_waiting.clear();
}

void PulseMonitorCapture::deliver(QByteArray samples, std::int64_t frames, std::chrono::nanoseconds at, bool measured) {
    CapturedAudio buffer;
    buffer.samples = std::move(samples);
    buffer.frames = frames;
    buffer.hostTime = measured ? m_clock.place(at, frames) : m_clock.placeUnmeasured(at, frames);
    const auto until = buffer.hostTime + std::chrono::nanoseconds(frames * 1'000'000'000 / kSampleRate);
    if (m_onBuffer)
        m_onBuffer(std::move(buffer));
    {
        std::lock_guard delivered(m_deliveredMutex);
        m_deliveredUntil = std::max(m_deliveredUntil, until);
    }
    m_delivered.notify_all();
}

} // namespace vesk::pulse
