#pragma once

#include <QDBusConnection>
#include <QString>

namespace vesk::test {

// A stand-in for logind on a private bus (the machine running the tests has none): it owns
// "org.freedesktop.login1" on a connection of its own and sends the Manager's
// PrepareForShutdown signal when asked. Point the code under test at the same bus
// (DBUS_SYSTEM_BUS_ADDRESS for another process).
class TestLogind {
public:
    explicit TestLogind(const QString& busAddress);
    ~TestLogind();
    TestLogind(const TestLogind&) = delete;
    TestLogind& operator=(const TestLogind&) = delete;

    bool isRegistered() const { return m_registered; }
    bool sendPrepareForShutdown(bool start);

private:
    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_registered = false;
};

} // namespace vesk::test
