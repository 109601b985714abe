/*
 * Answers each quit request from three flags and the caller's reason, and logs which of them
 * decided. The force-quit and tray flags stay set once raised, while the power-off flag is lowered
 * again by a timer that handleWillPowerOff() starts. A request can itself raise the tray flag, so
 * shouldTerminate() is not a pure query.
 */
#include "app/shell/QuitPolicy.h"

#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"

namespace vesk::shell_model {

namespace {
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

QuitPolicy::QuitPolicy(TimerFactory& timers, std::function<bool()> trayItemVisible, QObject* parent)
    : QObject(parent), m_timers(timers), m_trayItemVisible(std::move(trayItemVisible)) {}

QuitPolicy::~QuitPolicy() = default;

QuitPolicy::Decision QuitPolicy::shouldTerminate(const std::optional<QString>& systemReason) {
    // The tray is asked last, only when nothing else allows the quit: a request with the reason
    // "SIGTERM" ends below without raising the lasting tray flag.
    if (!systemReason && !m_forceQuit && !m_quitFromMenuBar && !m_systemPowerOff && !m_trayItemVisible()) {
        AppLogger::log(QStringLiteral("[AppDelegate] No tray item visible; the quit request counts as Quit from the tray"),
                       LogLevel::info);
        // From here on later requests end the program too, even if the tray item becomes visible
        // again.
        m_quitFromMenuBar = true;
    }
    if (m_forceQuit || m_quitFromMenuBar) {
        AppLogger::log(QStringLiteral("[AppDelegate] terminate: forceQuit=%1 quitFromMenuBar=%2 → terminateNow")
                           .arg(boolText(m_forceQuit), boolText(m_quitFromMenuBar)),
                       LogLevel::info);
        return Decision::terminateNow;
    }
    if (m_systemPowerOff) {
        AppLogger::log(QStringLiteral("[AppDelegate] terminate: systemPowerOff = true → terminateNow"), LogLevel::info);
        return Decision::terminateNow;
    }
    if (systemReason) {
        AppLogger::log(QStringLiteral("[AppDelegate] terminate: quit reason matched (%1) → terminateNow").arg(*systemReason),
                       LogLevel::info);
        return Decision::terminateNow;
    }
    AppLogger::log(QStringLiteral("[AppDelegate] terminate: No currentAppleEvent or kAEQuitReason; treating as Cmd+Q"),
                   LogLevel::info);
    // Reached only with no reason, all three flags false and the tray item visible, so the user
    // can still quit from there.
    return Decision::hide;
}

void QuitPolicy::handleWillPowerOff() {
    AppLogger::log(QStringLiteral("[AppDelegate] Received willPowerOffNotification; systemPowerOff=true (resets after 30s)"),
                   LogLevel::info);
    m_systemPowerOff = true;
    // One timer is created at the first announcement and reused: announcements at 0 s and 20 s
    // keep the flag up until 50 s.
    if (!m_powerOffReset) {
        m_powerOffReset = m_timers.createTimer(this, [this] {
            m_systemPowerOff = false;
            AppLogger::log(QStringLiteral("[AppDelegate] System shutdown did not occur (cancelled); systemPowerOff reset"),
                           LogLevel::info);
        });
    }
    // A restart moves the deadline: the window ends 30 s after the latest announcement.
    m_powerOffReset->start(kPowerOffWindow);
}

} // namespace vesk::shell_model

#include "moc_QuitPolicy.cpp"
