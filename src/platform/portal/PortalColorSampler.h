#pragma once

#include "platform/ColorSampler.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

namespace vesk {

class PortalRequest;

// The colour sampler of Wayland and sandboxed sessions: the desktop portal's
// org.freedesktop.portal.Screenshot.PickColor, whose picker the compositor shows. A
// failed or unanswered request counts as a cancelled pick and is logged. GUI thread only.
class PortalColorSampler : public ColorSampler {
public:
    explicit PortalColorSampler(QDBusConnection bus = QDBusConnection::sessionBus());
    ~PortalColorSampler() override;

    void pick(Completion done) override;

private:
    QDBusConnection m_bus;
    // Parent of the running request: destroying the sampler ends it silently.
    QObject m_context;
    QPointer<PortalRequest> m_request;
};

} // namespace vesk
