/*
 * Answers the logs page from two objects: the sending state and the pending report come from the
 * log service, the cooldown from the uploader. Nothing is cached here, so each getter gives the
 * current value.
 */
#include "app/SettingsDebugLogPort.h"

#include "support/debuglog/DebugLogSvc.h"
#include "support/debuglog/DebugReportAPI.h"

namespace vesk {

SettingsDebugLogPort::SettingsDebugLogPort(DebugLogSvc& service, DebugReportAPI& uploader, QObject* parent)
    : DebugLogPort(parent), m_service(service), m_uploader(uploader) {
    // Four separate signals fold into one that does not say what changed, so a listener has to
    // read all the getters again.
    connect(&m_service, &DebugLogSvc::isSendingChanged, this, &DebugLogPort::changed);
    connect(&m_service, &DebugLogSvc::sentCodeChanged, this, &DebugLogPort::changed);
    connect(&m_service, &DebugLogSvc::sendFailedChanged, this, &DebugLogPort::changed);
    connect(&m_service, &DebugLogSvc::hasPendingReportChanged, this, &DebugLogPort::changed);
}

bool SettingsDebugLogPort::isSending() const {
    return m_service.isSending();
}

std::optional<int> SettingsDebugLogPort::sentCode() const {
    return m_service.sentCode();
}

bool SettingsDebugLogPort::sendFailed() const {
    return m_service.sendFailed();
}

bool SettingsDebugLogPort::hasPendingReport() const {
    return m_service.hasPendingReport();
}

void SettingsDebugLogPort::sendPendingReport(bool includeCurrentSession) {
    m_service.sendPendingReport(includeCurrentSession);
}

// The constructor connects nothing from the uploader, so a page that shows the seconds running
// down has to keep asking.
int SettingsDebugLogPort::cooldownRemaining() const {
    return m_uploader.cooldownRemaining();
}

} // namespace vesk
