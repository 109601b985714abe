/*
 * Sends desktop notifications over D-Bus without blocking and reports what becomes of them. notify
 * and capabilities start an asynchronous call and hand its outcome to a callback. The ids the
 * server returns are kept in m_ours, which decides what close() may act on and which server
 * signals are passed on, as those can concern other programs' notifications. An id leaves the set
 * when its closing signal arrives.
 */
#include "platform/dbus/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace vesk {

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// All call failures share code 1, so the D-Bus error name at the start of the text is what tells
// them apart.
Error callError(const QDBusError& error) {
    return Error(QString::fromLatin1(DesktopNotifier::kDomain), 1, error.name() + QStringLiteral(": ") + error.message());
}

} // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) {
    const QString service = QString::fromLatin1(kService);
    const QString path = QString::fromLatin1(kPath);
    // Subscribed before any notify call can be made. The slots take the raw message and check the
    // arguments themselves.
    m_bus.connect(service, path, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(QDBusMessage)));
    m_bus.connect(service, path, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(QDBusMessage)));
}

void DesktopNotifier::notify(const DesktopNotification& notification, std::function<void(Result<uint>)> done) {
    QStringList actions;
    // The protocol wants one flat list in which keys and labels alternate: two actions become four
    // strings.
    for (const auto& [key, label] : notification.actions)
        actions << key << label;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface,
                                                       QStringLiteral("Notify"));
    // The order and types of these arguments are fixed by the interface's Notify method.
    call << QStringLiteral("Vesk") << notification.replacesId << notification.icon << notification.summary << notification.body
         << actions << notification.hints << notification.timeoutMs;
    // The watcher is a child of this object, so destroying the notifier also drops the pending
    // call and done never runs.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            if (done)
                done(fail(callError(reply.error())));
            return;
        }
        // Recorded before done runs, so the callback can already close the notification by its id.
        m_ours.insert(reply.value());
        if (done)
            done(reply.value());
    });
}

void DesktopNotifier::close(uint id) {
    // Ids not in the set are ignored. A known one stays there until the server's closing signal,
    // so notificationClosed is still emitted for it.
    if (!m_ours.contains(id))
        return;
    m_bus.send(QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface,
                                              QStringLiteral("CloseNotification"))
               << id);
}

void DesktopNotifier::capabilities(std::function<void(Result<QStringList>)> done) {
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // done has to be callable here; unlike in notify, it is called without a test.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError())
            done(fail(callError(reply.error())));
        else
            done(reply.value());
    });
}

// ActionInvoked (u id, s action_key)
void DesktopNotifier::onActionInvoked(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 2)
        return;
    const uint id = arguments[0].toUInt();
    // The id is kept, since the closing signal may still follow an action.
    if (m_ours.contains(id))
        emit actionInvoked(id, arguments[1].toString());
}

// NotificationClosed (u id, u reason)
void DesktopNotifier::onNotificationClosed(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 2)
        return;
    const uint id = arguments[0].toUInt();
    // Erasing both tests and forgets the id, so a repeated closing signal emits nothing.
    if (m_ours.erase(id) == 0)
        return;
    uint reason = arguments[1].toUInt();
    // A reason of 2 passes through unchanged, while 0 or 7 is reported as undefined.
    if (reason < 1 || reason > 4)
        reason = static_cast<uint>(CloseReason::undefined);
    emit notificationClosed(id, static_cast<CloseReason>(reason));
}

} // namespace vesk

#include "moc_DesktopNotifier.cpp"
