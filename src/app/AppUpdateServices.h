#pragma once

#include "settings/SettingsPorts.h"
#include "update/AppBusyProbe.h"

#include <functional>

namespace vesk {

class ScrollCapture;
class UpdateMgr;

// The application's answer to "may an update install now": asks the capture coordinator,
// the recording service, a running scroll capture, the export sheets, the main window's
// editors and the area-selection overlay, in that order.
class AppBusyProbeImpl final : public AppBusyProbe {
public:
    bool isAppBusy() const override;
    // The scroll capture the shell registers with the capture coordinator; none while it
    // has not registered one.
    void setScrollCapture(ScrollCapture* scroll) { m_scroll = scroll; }

private:
    ScrollCapture* m_scroll = nullptr;
};

// Lets an installation's termination through the shell's quit policy.
class ShellQuitControl final : public QuitControl {
public:
    explicit ShellQuitControl(std::function<void()> setForceQuit) : m_set(std::move(setForceQuit)) {}
    void setForceQuit(bool on) override {
        if (on && m_set)
            m_set();
    }

private:
    std::function<void()> m_set;
};

// The update manager as the settings window's update rows use it.
class SettingsUpdatePort final : public UpdatePort {
    Q_OBJECT
public:
    // `manager` must outlive this object.
    explicit SettingsUpdatePort(UpdateMgr& manager, QObject* parent = nullptr);

    Status status() const override;
    bool isChecking() const override;
    bool autoUpdateEnabled() const override;
    std::optional<QDateTime> lastUpdateCheckDate() const override;
    void setAutoUpdateEnabled(bool enabled) override;
    void checkForUpdatesManually() override;
    void installUpdateAndRelaunch() override;
    void backgroundCheckIfNeeded() override;
    void downloadAndInstall() override;
    QString unavailableReason() const override;

private:
    UpdateMgr& m_manager;
};

} // namespace vesk
