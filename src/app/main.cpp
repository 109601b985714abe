#include "app/AppDelegate.h"
#include "app/AppUpdateServices.h"
#include "app/LaunchServices.h"
#include "video/effects/AnnotationSectionBuilders.h"
#include "video/effects/SettingsSectionBuilders.h"
#include "video/effects/RegionSectionBuilders.h"
#include "capture/CaptureMgr.h"
#include "foundation/Localization.h"
#include "foundation/UserNotices.h"
#include "foundation/Version.h"
#include "platform/DesktopColorScheme.h"
#include "platform/FreedMemory.h"
#include "platform/dbus/DesktopNotifier.h"
#include "platform/instance/SingleInstance.h"
#include "support/debuglog/DebugLogSvc.h"
#include "support/tickets/TicketAPI.h"
#include "support/tickets/TicketPushSvc.h"
#include "update/UpdateMgr.h"
#include "update/engine/UpdateEngine.h"

#include <QApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

struct Arguments {
    std::optional<QString> url;
    // "Quit & Reopen" or a freshly installed update: the instance that is ending
    std::optional<pid_t> afterExitOf;
    bool version = false;
};

Arguments parse(const QStringList& arguments) {
    Arguments parsed;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if ((argument == QLatin1String(vesk::CaptureMgr::kRelaunchAfterArgument)
             || argument == QLatin1String(vesk::UpdateEngine::kRelaunchAfterArgument))
            && i + 1 < arguments.size()) {
            bool ok = false;
            const int pid = arguments[++i].toInt(&ok);
            if (ok && pid > 0)
                parsed.afterExitOf = pid;
        } else if (argument == QLatin1String("--version")) {
            parsed.version = true;
        } else if (!parsed.url) {
            // The desktop file passes the URL as the one argument (%u).
            parsed.url = argument;
        }
    }
    return parsed;
}

// Shows `notice` as a desktop notification and waits, briefly, for the server to take it:
// the process ends right after.
void notifyOnce(const vesk::UserNotice& notice) {
    vesk::DesktopNotifier notifier;
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    vesk::DesktopNotification notification;
    notification.summary = notice.summary;
    notification.body = notice.body;
    notification.icon = QStringLiteral("dialog-warning");
    notifier.notify(notification, [&loop](vesk::Result<uint>) { loop.quit(); });
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Before Qt starts its threads: what a capture frees can then all be handed back.
    vesk::FreedMemory::shareOneHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vesk"));
    QApplication::setDesktopFileName(QStringLiteral("vesk"));
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Vesk lives in the tray: closing its last window never ends it.
    app.setQuitOnLastWindowClosed(false);

    const Arguments arguments = parse(QCoreApplication::arguments());
    if (arguments.version) {
        std::printf("Vesk %s (build %d)\n", vesk::applicationVersion().toUtf8().constData(), vesk::buildNumber());
        return 0;
    }
    if (arguments.afterExitOf)
        vesk::SingleInstance::waitForQuittingInstance(*arguments.afterExitOf);

    vesk::SingleInstance instance;
    const vesk::SingleInstance::Claim claim = instance.claim(arguments.url);
    if (claim.role == vesk::SingleInstance::Role::secondary) {
        if (claim.handedOver)
            return 0;
        std::fprintf(stderr, "vesk: the running Vesk did not take the command: %s\n", claim.message.toUtf8().constData());
        // A link started from another program has no terminal to read that in. (Links that
        // cannot reach the instance at all were explained once, by the instance.)
        if (claim.instanceBusy)
            notifyOnce({vesk::localized("Vesk did not take the command"), claim.message});
        return 1;
    }
    if (claim.role == vesk::SingleInstance::Role::standalone) {
        // Said once, at the start: every link from now on would fail the same way.
        vesk::UserNotices::shared().post(
            {vesk::localized("Links cannot reach Vesk"),
             vesk::localized("Links and later starts of Vesk cannot reach this Vesk, which runs without the socket "
                             "they reach it through. %1")
                 .arg(claim.message)});
    }

    // The desktop's light or dark preference is asked for now: the portal that answers may
    // have to be started first, which then happens while the launch goes on.
    vesk::DesktopColorScheme colorScheme;
    colorScheme.startRead();

    // The video effects panel's sections, before any editor can open.
    vesk::installAnnotationSectionBuilders();
    vesk::installSettingsSectionBuilders();
    vesk::installRegionSectionBuilders();

    vesk::AppDelegate::Options options;
    if (claim.role == vesk::SingleInstance::Role::primary)
        options.instance = &instance;
    // The services the launch starts. The update manager is started by the delegate at the
    // end of the launch; its port gives the menus "Check for Updates..." and the settings
    // window its updates row, which say why where this copy cannot update itself.
    vesk::DebugLogLaunch debugLog(vesk::DebugLogSvc::shared());
    vesk::TicketReplyLaunch ticketReplies(vesk::TicketAPI::shared(), vesk::TicketPushSvc::shared());
    vesk::SettingsUpdatePort updater(vesk::UpdateMgr::shared());
    options.launch.debugLog = &debugLog;
    options.launch.tickets = &ticketReplies;
    options.launch.updater = &updater;
    options.colorScheme = &colorScheme;
    vesk::AppDelegate delegate(options);
    QTimer::singleShot(0, &delegate, [&] { delegate.applicationDidFinishLaunching(arguments.url); });
    return app.exec();
}
