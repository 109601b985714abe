#pragma once

#include "settings/SettingsPorts.h"

namespace vesk {

class DebugLogSvc;
class DebugReportAPI;

// The debug-log service and its uploader as the settings window's logs page uses them.
class SettingsDebugLogPort final : public DebugLogPort {
    Q_OBJECT
public:
    // Both must outlive this object.
    SettingsDebugLogPort(DebugLogSvc& service, DebugReportAPI& uploader, QObject* parent = nullptr);

    bool isSending() const override;
    std::optional<int> sentCode() const override;
    bool sendFailed() const override;
    bool hasPendingReport() const override;
    void sendPendingReport(bool includeCurrentSession) override;
    int cooldownRemaining() const override;

private:
    DebugLogSvc& m_service;
    DebugReportAPI& m_uploader;
};

} // namespace vesk
