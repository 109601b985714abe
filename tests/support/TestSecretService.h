#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vesk::test {

// A real Secret Service for tests: gnome-keyring-daemon (secrets only, in the foreground)
// on a given session bus, with a HOME and XDG folders of its own, its login keyring
// created and unlocked with an empty password. start() and stop() may be called again:
// the keyring files stay, as after a logout and login. secretTool() runs secret-tool as
// another process of the same user would.
class TestSecretService {
public:
    static constexpr const char* kBusName = "org.freedesktop.secrets";

    explicit TestSecretService(QString busAddress);
    ~TestSecretService();
    TestSecretService(const TestSecretService&) = delete;
    TestSecretService& operator=(const TestSecretService&) = delete;

    // Starts the daemon and waits until its default collection answers. False (with
    // error()) when it did not come up.
    bool start();
    void stop();
    bool isRunning() const { return m_daemon.state() != QProcess::NotRunning; }
    QString error() const { return m_error; }

    // The user's home folder of the test (the keyrings live outside it).
    QString home() const { return m_root.filePath(QStringLiteral("home")); }
    QProcessEnvironment environment() const;

    // The standard output of secret-tool with `arguments` (and `input` on its standard
    // input); `exitCode` receives its exit code.
    QByteArray secretTool(const QStringList& arguments, const QByteArray& input = {}, int* exitCode = nullptr) const;

    // The object path of the default collection, empty when there is none.
    QString defaultCollection() const;
    // Locks `collection` through the Secret Service API (no prompt needed to lock).
    bool lock(const QString& collection) const;

private:
    QString m_busAddress;
    QTemporaryDir m_root;
    QProcess m_daemon;
    QString m_error;
};

} // namespace vesk::test
