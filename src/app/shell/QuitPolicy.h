#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {
class Timer;
class TimerFactory;
} // namespace vesk

namespace vesk::shell_model {

// When Vesk may end. It lives in the tray, so an ordinary quit request (Ctrl+Q, "Quit
// Vesk" of the main menu) only hides its windows; it ends for the tray's Quit, for the
// updater, when the session ends or the process is told to end (SIGTERM, SIGHUP, SIGINT),
// and within 30 s after logind announced a power-off.
//
// While no tray item is visible (the desktop has no tray, or the user turned the icon
// off) the tray's Quit cannot be reached, and a request that only hid the windows would
// leave no way to quit at all: then an ordinary quit request counts as the tray's Quit.
//
// The policy decides; the application hides the windows or ends. GUI thread only.
class QuitPolicy : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kPowerOffWindow{30};

    enum class Decision { terminateNow, hide };

    // `timers` ends the power-off window; `trayItemVisible` says whether the tray item can
    // be reached now.
    QuitPolicy(TimerFactory& timers, std::function<bool()> trayItemVisible, QObject* parent = nullptr);
    ~QuitPolicy() override;

    bool forceQuit() const { return m_forceQuit; }
    bool quitFromMenuBar() const { return m_quitFromMenuBar; }
    bool systemPowerOff() const { return m_systemPowerOff; }
    // Set once, right before the quit they allow; never cleared.
    void setForceQuit() { m_forceQuit = true; }
    void setQuitFromMenuBar() { m_quitFromMenuBar = true; }

    // The answer to a request to end. `systemReason` names why the system asks ("SIGTERM",
    // "end of session"); none for the user's own quit request.
    Decision shouldTerminate(const std::optional<QString>& systemReason = std::nullopt);

    // logind announced a power-off: requests to end are let through until 30 s after the
    // latest announcement.
    void handleWillPowerOff();

private:
    TimerFactory& m_timers;
    std::function<bool()> m_trayItemVisible;
    std::unique_ptr<Timer> m_powerOffReset;
    bool m_forceQuit = false;
    bool m_quitFromMenuBar = false;
    bool m_systemPowerOff = false;
};

} // namespace vesk::shell_model
