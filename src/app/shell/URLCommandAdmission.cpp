/*
 * Picks one of three buckets by the lowercased host and admits a command when that bucket holds a
 * whole token, after adding what the time since its last call has earned.
 */
#include "app/shell/URLCommandAdmission.h"

#include <algorithm>
#include <cmath>

namespace vesk::shell_model {

bool URLCommandAdmission::Bucket::take(double now) {
    if (!std::isfinite(now))
        return false;
    if (m_lastTime) {
        // A clock that seems to step back refills nothing rather than draining.
        const double elapsed = std::max(0.0, now - *m_lastTime);
        // A refused call keeps its refill. With the bucket emptied at second 10, a call at 10.25
        // finds 0.5 tokens and is refused; one at 10.5 finds 1 and passes.
        m_tokens = std::min(kCapacity, m_tokens + kRefillPerSecond * elapsed);
        m_lastTime = std::max(*m_lastTime, now);
    } else {
        m_lastTime = now;
    }
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

bool URLCommandAdmission::admit(const QString& host, double now) {
    const QString lowered = host.toLower();
    if (lowered == QLatin1String("capture"))
        return m_capture.take(now);
    if (lowered == QLatin1String("recording"))
        return m_recording.take(now);
    return m_other.take(now);
}

} // namespace vesk::shell_model
