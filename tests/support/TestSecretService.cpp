/*
 * Runs a real gnome-keyring-daemon on the bus given to the constructor, with its home and XDG
 * folders under m_root so that it stays apart from the desktop's own keyring. start() reports
 * success only once the default collection can be found, and stop() waits for the bus name to go
 * as well as the process. secretTool() runs the command-line client in the same environment as the
 * daemon, while the collection queries go over D-Bus directly.
 */
#include "TestSecretService.h"

#include "WaitUntil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>

namespace vesk::test {

namespace {

QDBusMessage serviceCall(const QString& method) {
    return QDBusMessage::createMethodCall(QString::fromLatin1(TestSecretService::kBusName),
                                          QStringLiteral("/org/freedesktop/secrets"),
                                          QStringLiteral("org.freedesktop.Secret.Service"), method);
}

} // namespace

TestSecretService::TestSecretService(QString busAddress) : m_busAddress(std::move(busAddress)) {
    for (const char* folder : {"home", "data", "config", "cache", "runtime"})
        QDir(m_root.path()).mkpath(QString::fromLatin1(folder));
    // The XDG base directory rules demand a runtime folder that its owner alone can access (mode
    // 0700).
    QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TestSecretService::~TestSecretService() { stop(); }

QProcessEnvironment TestSecretService::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
    // Inherited from a desktop session, this variable would point at that session's keyring
    // daemon.
    env.remove(QStringLiteral("GNOME_KEYRING_CONTROL"));
    return env;
}

bool TestSecretService::start() {
    if (isRunning())
        return true;
    m_error.clear();
    m_daemon.setProcessEnvironment(environment());
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("gnome-keyring-daemon"),
                   {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = QStringLiteral("gnome-keyring-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    // The login keyring's password, empty: one line, then the end of the input.
    m_daemon.write("\n");
    m_daemon.closeWriteChannel();
    // The wait also ends when the daemon exits, so an early exit is not sat out for the full 30
    // seconds; the second isRunning() then tells that case from success.
    if (!waitUntil([this] { return !isRunning() || !defaultCollection().isEmpty(); }, std::chrono::seconds(30))
        || !isRunning()) {
        m_error = QStringLiteral("the keyring's default collection did not appear");
        stop();
        return false;
    }
    return true;
}

void TestSecretService::stop() {
    if (!isRunning())
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(10000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    // The bus forgets the name a moment after the process ends.
    const QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("vesk-secret-service-probe"));
    // Until the name is gone, a caller asking the bus could still take the service for running.
    waitUntil([&] { return !bus.interface()->isServiceRegistered(QString::fromLatin1(kBusName)).value(); },
              std::chrono::seconds(10));
    QDBusConnection::disconnectFromBus(QStringLiteral("vesk-secret-service-probe"));
}

QByteArray TestSecretService::secretTool(const QStringList& arguments, const QByteArray& input, int* exitCode) const {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("secret-tool"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    // A tool that crashed reports -1, which keeps it apart from the tool's own exit codes.
    if (exitCode)
        *exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    return tool.readAllStandardOutput();
}

// The service answers "/" when the alias names no collection. That and a failed call both come
// back as an empty string, which lets start() keep waiting while the daemon is not yet on the bus.
QString TestSecretService::defaultCollection() const {
    const QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("vesk-secret-service-client"));
    QDBusMessage call = serviceCall(QStringLiteral("ReadAlias"));
    call << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, 5000);
    const QString path = reply.isValid() ? reply.value().path() : QString();
    return path == QLatin1String("/") ? QString() : path;
}

// True means the service replied without an error; the reply's contents, which say what was locked
// and whether a prompt is needed, are not looked at.
bool TestSecretService::lock(const QString& collection) const {
    const QDBusConnection bus = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("vesk-secret-service-client"));
    QDBusMessage call = serviceCall(QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection)});
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace vesk::test
