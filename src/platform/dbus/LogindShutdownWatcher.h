#pragma once

#include <QDBusConnection>
#include <QObject>

namespace vesk {

// Follows logind's PrepareForShutdown signal (org.freedesktop.login1.Manager on the system
// bus), which announces a power-off or reboot before the session's processes are asked to
// end. Only signals sent by the owner of "org.freedesktop.login1" count: any client of the
// bus could send one under that interface name.
class LogindShutdownWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.login1";
    static constexpr const char* kPath = "/org/freedesktop/login1";
    static constexpr const char* kInterface = "org.freedesktop.login1.Manager";

    // `bus`: the system bus in the application (QDBusConnection::systemBus(), whose address
    // DBUS_SYSTEM_BUS_ADDRESS overrides); tests pass a connection to a private bus.
    explicit LogindShutdownWatcher(QDBusConnection bus, QObject* parent = nullptr);

    // False without a connection to the bus (a machine without a system bus).
    bool isWatching() const { return m_watching; }

signals:
    // `start` true: the shutdown begins; false: it was cancelled.
    void prepareForShutdown(bool start);

private slots:
    void onPrepareForShutdown(bool start);

private:
    QDBusConnection m_bus;
    bool m_watching = false;
};

} // namespace vesk
