#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vesk::test {

// A D-Bus session bus of the test's own: a dbus-daemon started here with a minimal
// configuration (no service activation, so no real desktop service can answer in place
// of a fake) and stopped with this object. Works under plain ctest; nothing of the user's
// session bus is touched.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    // Why the daemon did not start, when it did not.
    QString startError() const { return m_error; }
    QString address() const { return m_address; }

    // A new connection to this bus with a unique name of its own, closed with the bus.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

} // namespace vesk::test
