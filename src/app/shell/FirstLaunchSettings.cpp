/*
 * Puts the whole decision into one delayed step, so whether a URL arrived is judged when the delay
 * ends, not when the step is scheduled.
 */
#include "app/shell/FirstLaunchSettings.h"

#include "app/shell/URLCommandHandler.h"
#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"

#include <QPointer>

namespace vesk::shell_model {

void FirstLaunchSettings::schedule(Defaults& defaults, TimerFactory& timers, const URLCommandHandler& urls, QObject* context,
                                   std::function<void()> openSettings) {
    if (defaults.boolValue(QString::fromLatin1(kKey)))
        return;
    // The guarded pointer lets the step notice a handler destroyed during the delay; `defaults` is
    // held by plain reference and must outlive the step.
    QPointer<const URLCommandHandler> handler(&urls);
    timers.singleShot(kDelay, context, [&defaults, handler, openSettings = std::move(openSettings)] {
        if (!handler)
            return;
        if (handler->didReceiveURLDuringLaunch()) {
            AppLogger::log(QStringLiteral("[AppDelegate] URL command received at launch; skipping first-launch Settings"),
                           LogLevel::info);
            // A launch by URL uses up the first-launch step for good, although no window opened.
            defaults.set(QString::fromLatin1(kKey), true);
            return;
        }
        if (!openSettings)
            return;
        defaults.set(QString::fromLatin1(kKey), true);
        openSettings();
    });
}

} // namespace vesk::shell_model
