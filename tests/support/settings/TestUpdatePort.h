#pragma once

#include "settings/SettingsPorts.h"

namespace vesk::test {

// The update manager as the settings window meets it: a status the test sets, and the
// requests it was sent, counted.
class TestUpdatePort final : public UpdatePort {
public:
    Status status() const override { return m_status; }
    bool isChecking() const override { return m_checking || m_status.kind == Status::Kind::checking; }
    bool autoUpdateEnabled() const override { return m_autoUpdate; }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return m_lastCheck; }
    void setAutoUpdateEnabled(bool enabled) override {
        m_autoUpdate = enabled;
        emit changed();
    }
    void checkForUpdatesManually() override { ++manualChecks; }
    void installUpdateAndRelaunch() override { ++installs; }
    void backgroundCheckIfNeeded() override {
        ++backgroundChecks;
        // The manager's check runs until the test ends it.
        if (backgroundCheckStarts)
            setChecking(true);
    }
    void downloadAndInstall() override { ++downloads; }
    QString unavailableReason() const override { return m_unavailable; }

    void setStatus(Status status) {
        m_status = std::move(status);
        emit changed();
    }

    void setChecking(bool checking) {
        m_checking = checking;
        emit changed();
    }
    // This copy cannot be updated, for `reason`; empty: it can.
    void setUnavailable(QString reason) {
        m_unavailable = std::move(reason);
        emit changed();
    }
    void setLastCheck(std::optional<QDateTime> date) {
        m_lastCheck = std::move(date);
        emit changed();
    }

    bool backgroundCheckStarts = false;
    int manualChecks = 0;
    int installs = 0;
    int backgroundChecks = 0;
    int downloads = 0;

private:
    Status m_status;
    bool m_autoUpdate = true;
    bool m_checking = false;
    std::optional<QDateTime> m_lastCheck;
    QString m_unavailable;
};

} // namespace vesk::test
