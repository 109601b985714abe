#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace vesk::test {

// A notification server on a test's own bus that remembers every Notify call, for tests
// that must see what the user would be shown without a real server and display.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString icon;
        QString summary;
        QString body;
    };

    // Registers on `bus` as org.freedesktop.Notifications; registered() says whether it could.
    explicit FakeNotificationServer(QDBusConnection bus);
    ~FakeNotificationServer() override;

    bool registered() const { return m_registered; }
    const std::vector<Call>& calls() const { return m_calls; }

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    std::vector<Call> m_calls;
};

} // namespace vesk::test
