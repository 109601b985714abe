/*
 * Records one microphone source through PulseAudio and passes its buffers to the caller's
 * callback. start() connects a context, picks a source, subscribes to source events and then
 * starts the capture; the members are filled only once all of that has worked. The event callback
 * runs on the PulseAudio main-loop thread and holds a raw pointer to the watch, so the watch has
 * to outlive the callback's registration. stop() therefore takes things down in a fixed order, and
 * it also serves restart and destruction.
 */
#include "recording/devices/PulseMicrophonePort.h"

#include "foundation/AppLogger.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseMonitorCapture.h"
#include "platform/pulse/PulseSources.h"

#include <pulse/context.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>

#include <atomic>

namespace vesk {

// What the context's subscription needs, on the main-loop thread: the index of the
// source being recorded, and whether its loss was reported.
struct MicrophoneSourceWatch {
    // A plain integer is enough: it is set before the callback is registered and not written
    // afterwards.
    std::uint32_t sourceIndex = 0;
    std::atomic<bool> active{false};
    std::atomic<bool> reported{false};
};

namespace {

void warnMicrophone(const QString& line) { AppLogger::log(line, LogLevel::warning); }

void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t index, void* data) {
    auto* watch = static_cast<MicrophoneSourceWatch*>(data);
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    const bool source = (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE;
    // The exchange stands last, so the flag is spent only by the removal of the recorded source,
    // and a second matching event logs nothing.
    if (removed && source && watch->active && index == watch->sourceIndex && !watch->reported.exchange(true))
        warnMicrophone(QStringLiteral("[Recording] Microphone source went away; the microphone track ends here"));
}

} // namespace

PulseMicrophonePort::PulseMicrophonePort() = default;

PulseMicrophonePort::~PulseMicrophonePort() { stop(); }

bool PulseMicrophonePort::start(const std::optional<QString>& deviceId, BufferCallback onBuffer) {
    stop();
    auto context = pulse::PulseContext::connect(QStringLiteral("Vesk microphone"));
    if (!context) {
        if (pulse::PulseError::isAccessDenied(context.error()))
            warnMicrophone(QStringLiteral("[Recording] Microphone permission denied; skipping microphone recording"));
        else
            AppLogger::log(QStringLiteral("[Recording] Failed to create microphone input: ") + describeErrorChain(context.error()),
                           LogLevel::error);
        return false;
    }
    auto found = pulse::microphones(**context);
    if (!found) {
        AppLogger::log(QStringLiteral("[Recording] Failed to create microphone input: ") + describeErrorChain(found.error()),
                       LogLevel::error);
        return false;
    }
    const pulse::SourceInfo* source = nullptr;
    if (deviceId) {
        source = found->find(*deviceId);
        // A missing choice is not a failure: the pointer stays null and the default source is
        // taken below.
        if (!source)
            warnMicrophone(QStringLiteral("[Recording] Selected microphone missing; using the default device"));
    }
    if (!source)
        source = found->defaultSource();
    if (!source) {
        warnMicrophone(QStringLiteral("[Recording] No microphone device found"));
        return false;
    }

    // Watch the sources before the stream exists, so a source that goes at once is seen.
    auto watch = std::make_shared<MicrophoneSourceWatch>();
    watch->sourceIndex = source->index;
    watch->active = true;
    {
        // The main loop runs on its own thread, so context calls from here need its lock.
        pulse::PulseContext::Lock lock(**context);
        pa_context_set_subscribe_callback((*context)->context(), onEvent, watch.get());
        if (pa_operation* op = pa_context_subscribe((*context)->context(), PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
            pa_operation_unref(op);
    }
    auto capture = std::make_unique<pulse::PulseMonitorCapture>(*context, source->name);
    if (auto started = capture->start(std::move(onBuffer)); !started) {
        AppLogger::log(QStringLiteral("[Recording] Failed to create microphone input: ") + describeErrorChain(started.error()),
                       LogLevel::error);
        // The callback is removed before the local watch is destroyed on return; otherwise a later
        // event would read freed memory.
        pulse::PulseContext::Lock lock(**context);
        pa_context_set_subscribe_callback((*context)->context(), nullptr, nullptr);
        return false;
    }
    m_context = std::move(*context);
    m_capture = std::move(capture);
    m_watch = std::move(watch);
    return true;
}

void PulseMicrophonePort::stop() {
    // The capture ends first, while its context still exists, and the callback goes before the
    // watch it points to. Each step copes with an empty member, so a port that never started can
    // be stopped.
    if (m_capture)
        m_capture->stop();
    m_capture.reset();
    if (m_context) {
        pulse::PulseContext::Lock lock(*m_context);
        pa_context_set_subscribe_callback(m_context->context(), nullptr, nullptr);
    }
    m_context.reset();
    m_watch.reset();
}

} // namespace vesk
