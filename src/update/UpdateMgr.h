#pragma once

#include "update/UpdateStatusValue.h"
#include "update/tolvar/Tolvar.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AppBusyProbe;
class Beeper;
class Defaults;
class QuitControl;
class Timer;
class TimerFactory;

struct UpdateCheckStatusTag {};
// The update state the settings page shows; mirrors the module's status case for case.
using UpdateCheckStatus = UpdateStatusValue<UpdateCheckStatusTag>;

// Which copy of the program runs, and so whether it may update itself.
enum class UpdateAvailability {
    // The per-user install under "$XDG_DATA_HOME/vesk/app/versions".
    perUserInstall,
    // Installed under /usr: the package manager updates it.
    package,
    // Anything else, such as a build tree.
    otherCopy,
    // This build was made without a feed or a public key.
    noFeed,
};

// The application's update facade: decides when the module checks (on request, at start,
// every four hours), mirrors its status, keeps the automatic-update setting and installs a
// downloaded update by itself only after an automatic check while the application is idle.
// GUI thread only.
class UpdateMgr : public QObject {
    Q_OBJECT
public:
    enum class CheckFlow { manual, automatic, none };

    static constexpr std::chrono::seconds kCheckInterval{14'400};
    static constexpr std::chrono::seconds kCheckTimeout{30};
    static constexpr const char* kAutoUpdateKey = "MirbAutoUpdate";
    static constexpr const char* kLegacyDisableKey = "MirbDisableAutoCheck";

    struct Config {
        Defaults* defaults = nullptr;
        TimerFactory* timers = nullptr;
        AppBusyProbe* busy = nullptr;
        QuitControl* quit = nullptr;
        Beeper* beeper = nullptr;
        UpdateAvailability availability = UpdateAvailability::perUserInstall;
        // Made on first use; only an install that may update itself creates it.
        std::function<Tolvar&()> module;
        QString version;
        QString build;
        std::function<QDateTime()> now;
    };

    // The instance of this program; the shell installs the probe, quit control and beeper
    // with `configureShared` before `start()`.
    static UpdateMgr& shared();
    static void configureShared(AppBusyProbe* busy, QuitControl* quit, Beeper* beeper);
    // Where the running program lives, from the real path of its executable.
    static UpdateAvailability availabilityOf(const QString& executable, const QString& installRoot, bool hasFeed);
    // The text that says why updates are not available; empty for a per-user install.
    static QString unavailableText(UpdateAvailability availability);

    explicit UpdateMgr(Config config, QObject* parent = nullptr);
    ~UpdateMgr() override;

    QString availableVer() const { return m_availableVer; }
    UpdateCheckStatus checkStatus() const { return m_checkStatus; }
    bool isChecking() const { return m_isChecking; }
    bool autoUpdateEnabled() const { return m_autoUpdateEnabled; }
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastUpdateCheckDate; }
    CheckFlow lastCheckFlow() const { return m_lastCheckFlow; }
    bool hasAutoCheckTimer() const { return m_autoCheckTimer != nullptr; }
    UpdateAvailability availability() const { return m_config.availability; }

    void start();
    void setAutoUpdateEnabled(bool enabled);
    void checkForUpdatesManually();
    void backgroundCheckIfNeeded();
    void installUpdateAndRelaunch();
    // The settings page's download button: straight to the module.
    void downloadAndInstall();

    static const char* flowName(CheckFlow flow);

signals:
    // Any published value changed.
    void changed();

private:
    bool available() const { return m_config.availability == UpdateAvailability::perUserInstall; }
    Tolvar& module();
    bool modulePending() const;
    void scheduleAutoCheckTimer();
    void startCheckTimeout();
    void handleCheckTimeout();
    void handleModuleStatus(const Tolvar::Status& status);
    bool isAppBusy() const;
    void logCurrentVersion() const;
    void logVersionComparison(const UpdateCheckStatus& status);
    void refuseUnavailable();

    Config m_config;
    Tolvar* m_module = nullptr;
    QString m_availableVer;
    UpdateCheckStatus m_checkStatus;
    bool m_isChecking = false;
    bool m_autoUpdateEnabled = true;
    std::optional<QDateTime> m_lastUpdateCheckDate;
    CheckFlow m_lastCheckFlow = CheckFlow::none;
    std::unique_ptr<Timer> m_autoCheckTimer;
    std::unique_ptr<Timer> m_checkTimeoutTimer;
    bool m_hasStarted = false;
};

} // namespace vesk
