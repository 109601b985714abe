/*
 * Installs a sink in the shared UserNotices that turns each notice into a desktop notification,
 * and removes it on destruction. The sink keeps a reference to the notifier, which must therefore
 * outlive this object.
 */
#include "platform/dbus/UserNoticeDelivery.h"

#include "foundation/AppLogger.h"
#include "foundation/UserNotices.h"
#include "platform/dbus/DesktopNotifier.h"

namespace vesk {

UserNoticeDelivery::UserNoticeDelivery(DesktopNotifier& notifier) {
    UserNotices::shared().setSink([&notifier](const UserNotice& notice) {
        DesktopNotification notification;
        notification.summary = notice.summary;
        notification.body = notice.body;
        notification.icon = QStringLiteral("dialog-warning");
        // Normal urgency: the server may let it expire, but it stays in its history.
        notification.hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
        // The reply arrives after the sink has returned, so the summary is copied rather than
        // reached through `notice`.
        notifier.notify(notification, [summary = notice.summary](Result<uint> shown) {
            if (!shown)
                AppLogger::log(QStringLiteral("[Notice] Could not show \"%1\": %2").arg(summary, shown.error().description),
                               LogLevel::warning);
        });
    });
}

UserNoticeDelivery::~UserNoticeDelivery() { UserNotices::shared().setSink({}); }

} // namespace vesk
