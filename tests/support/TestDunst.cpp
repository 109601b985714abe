/*
 * Starts dunst on the private bus and counts it as running once the notification name is
 * registered there. ctl runs dunstctl with the same environment, so both use that bus.
 */
#include "support/TestDunst.h"

#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>

namespace vesk::test {

TestDunst::TestDunst(PrivateSessionBus& bus, const QStringList& arguments) {
    m_environment = QProcessEnvironment::systemEnvironment();
    // Only the bus address is replaced; the X display is inherited.
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    m_process.setProcessEnvironment(m_environment);
    m_process.start(QStringLiteral("dunst"), arguments);
    QDBusConnection probe = bus.connect(QStringLiteral("vesk-dunst-probe"));
    // A started process may not take notifications yet; a registered name shows that it does.
    m_running = waitUntil([&] { return probe.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")); });
}

TestDunst::~TestDunst() {
    m_process.terminate();
    // Three seconds to exit by itself, then it is killed.
    if (!m_process.waitForFinished(3000))
        m_process.kill();
}

QString TestDunst::log() { return QString::fromUtf8(m_process.readAllStandardError()); }

std::optional<QString> TestDunst::ctl(const QStringList& arguments) {
    QProcess ctl;
    ctl.setProcessEnvironment(m_environment);
    ctl.start(QStringLiteral("dunstctl"), arguments);
    // A timeout counts as failure, like a nonzero exit code.
    if (!waitUntil([&] { return ctl.state() == QProcess::NotRunning; }) || ctl.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(ctl.readAllStandardOutput());
}

} // namespace vesk::test
