/*
 * Claims logind's bus name on a connection of its own at construction and, on request, emits the
 * shutdown signal from that same connection, so listeners see it come from the name's owner.
 */
#include "support/TestLogind.h"

#include <QDBusMessage>
#include <QUuid>

namespace vesk::test {

TestLogind::TestLogind(const QString& busAddress)
    : m_connectionName(QStringLiteral("vesk-test-logind-") + QUuid::createUuid().toString(QUuid::Id128)),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName)) {
    m_registered = m_bus.isConnected() && m_bus.registerService(QStringLiteral("org.freedesktop.login1"));
}

TestLogind::~TestLogind() { QDBusConnection::disconnectFromBus(m_connectionName); }

// True means the signal was queued for sending; it does not confirm that a listener received it.
bool TestLogind::sendPrepareForShutdown(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForShutdown"));
    signal << start;
    return m_bus.send(signal);
}

} // namespace vesk::test
