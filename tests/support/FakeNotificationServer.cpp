/*
 * Answers the desktop's notification calls on a test's bus by storing each Notify in a list and
 * returning its position there as the id.
 */
#include "support/FakeNotificationServer.h"

namespace vesk::test {

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus) : m_bus(std::move(bus)) {
    // Exported before the name is taken, so a client that sees the name finds the object.
    m_registered = m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportAllSlots)
                   && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationServer::~FakeNotificationServer() {
    m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

uint FakeNotificationServer::Notify(const QString& appName, uint, const QString& icon, const QString& summary, const QString& body,
                                    const QStringList&, const QVariantMap&, int) {
    m_calls.push_back({appName, icon, summary, body});
    // Ids start at 1, so id 3 is calls()[2]; a replacement gets a new one too.
    return uint(m_calls.size());
}

QStringList FakeNotificationServer::GetCapabilities() { return {QStringLiteral("body")}; }

void FakeNotificationServer::CloseNotification(uint) {}

} // namespace vesk::test
