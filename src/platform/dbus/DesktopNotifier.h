#pragma once

#include "foundation/Error.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <set>
#include <utility>
#include <vector>

class QDBusMessage;

namespace vesk {

// One notification for the desktop's notification server.
struct DesktopNotification {
    QString summary{};
    QString body{};
    QString icon{};                                      // an icon-theme name or a file URI
    std::vector<std::pair<QString, QString>> actions{};  // key and label; "default" is a click on it
    QVariantMap hints{};                                 // e.g. "urgency" (uchar), "category"
    int timeoutMs = -1;                                  // -1: the server decides; 0: until dismissed
    uint replacesId = 0;                                 // a notification of ours this one replaces
};

// The desktop's notifications over org.freedesktop.Notifications (on the session bus):
// shows notifications, and reports the actions a user invokes on them and their closing.
// Only signals from the owner of the notification service, about notifications this
// notifier sent, are reported: the server broadcasts them for every application.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kDomain = "vesk.notifications";

    // Why a notification closed (the specification's reason codes).
    enum class CloseReason : uint { expired = 1, dismissed = 2, closedByCall = 3, undefined = 4 };

    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Sends the notification; `done` (optional) gets the server's id for it or why it failed
    // (no server, an error reply), later, on the GUI thread.
    void notify(const DesktopNotification& notification, std::function<void(Result<uint>)> done = {});
    // Takes a notification of ours off the screen.
    void close(uint id);
    // What the server supports ("actions", "body-markup", ...), later, on the GUI thread.
    void capabilities(std::function<void(Result<QStringList>)> done);

signals:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, vesk::DesktopNotifier::CloseReason reason);

private slots:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);

private:
    QDBusConnection m_bus;
    std::set<uint> m_ours; // shown and not yet closed
};

} // namespace vesk
