/*
 * Opens a connection to the sound server and runs its main loop on a separate thread. connect()
 * starts that thread, then sleeps under the loop's lock until the state callback wakes it with a
 * new state to check. A failure on the way drops the half-built object, whose destructor takes
 * down whatever parts exist.
 */
#include "platform/pulse/PulseContext.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/thread-mainloop.h>

namespace vesk::pulse {
namespace {

void signalLoop(pa_context*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); }

} // namespace

Error PulseError::fromCode(int code, const QString& doing) {
    return Error(QString::fromLatin1(kDomain), code, doing + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(code)));
}

bool PulseError::isAccessDenied(const Error& error) {
    // Codes are only comparable within one domain, so the domain is checked as well.
    return error.domain == QLatin1StringView(kDomain) && error.code == PA_ERR_ACCESS;
}

Result<std::shared_ptr<PulseContext>> PulseContext::connect(const QString& applicationName) {
    const QString doing = QStringLiteral("connecting to the sound server");
    std::shared_ptr<PulseContext> self(new PulseContext());
    self->m_mainloop = pa_threaded_mainloop_new();
    if (!self->m_mainloop)
        return fail(PulseError::fromCode(PA_ERR_INTERNAL, doing));
    self->m_context = pa_context_new(pa_threaded_mainloop_get_api(self->m_mainloop), applicationName.toUtf8().constData());
    if (!self->m_context)
        return fail(PulseError::fromCode(PA_ERR_INTERNAL, doing));
    // Set before connecting, so that no state change goes by without a signal.
    pa_context_set_state_callback(self->m_context, signalLoop, self->m_mainloop);
    // Never start a server of our own: recording listens to the session's.
    if (pa_context_connect(self->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return fail(PulseError::fromCode(pa_context_errno(self->m_context), doing));
    if (pa_threaded_mainloop_start(self->m_mainloop) < 0)
        return fail(PulseError::fromCode(PA_ERR_INTERNAL, doing));
    // Declared after `self`, so it unlocks first on an early return; the destructor stops the
    // loop, which must not happen with the lock held.
    Lock lock(*self);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(self->m_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state))
            return fail(PulseError::fromCode(pa_context_errno(self->m_context), doing));
        // Waiting releases the lock and takes it again on waking. The state is read before each
        // wait, so a change made before the lock was taken is not missed.
        pa_threaded_mainloop_wait(self->m_mainloop);
    }
    return self;
}

PulseContext::~PulseContext() {
    if (m_context) {
        if (m_mainloop)
            pa_threaded_mainloop_lock(m_mainloop);
        // Cleared first, so the disconnect does not call back into signalLoop.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        if (m_mainloop)
            pa_threaded_mainloop_unlock(m_mainloop);
    }
    if (m_mainloop) {
        // Stopping waits for the loop's thread to end, so the lock has to be released by now.
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
    }
}

PulseContext::Lock::Lock(const PulseContext& owner) : m_loop(owner.m_mainloop) { pa_threaded_mainloop_lock(m_loop); }
PulseContext::Lock::~Lock() { pa_threaded_mainloop_unlock(m_loop); }

} // namespace vesk::pulse
