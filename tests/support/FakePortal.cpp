#include "FakePortal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QTimer>

namespace vesk::test {

namespace {
constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
}

// The Request object the portal exports for each call, so that clients can close it.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    FakePortalRequest(FakePortal* portal, QString path) : QObject(portal), m_portal(portal), m_path(std::move(path)) {}

public slots:
    void Close() {
        m_portal->requestClosed(m_path);
        deleteLater();
    }

private:
    FakePortal* m_portal;
    QString m_path;
};

FakePortal::FakePortal(const QString& busAddress, QObject* parent)
    : QObject(parent),
      m_connectionName(QStringLiteral("vesk-fake-portal-%1").arg(reinterpret_cast<quintptr>(this))),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName)) {
    m_registered = m_bus.isConnected() && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
                   m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
}

FakePortal::~FakePortal() {
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakePortal::setPickedColor(double red, double green, double blue) {
    m_color[0] = red;
    m_color[1] = green;
    m_color[2] = blue;
}

QDBusObjectPath FakePortal::PickColor(const QString&, const QVariantMap& options) {
    QVariantMap results;
    if (m_responseCode == 0) {
        QDBusArgument color;
        color.beginStructure();
        color << m_color[0] << m_color[1] << m_color[2];
        color.endStructure();
        results.insert(QStringLiteral("color"), QVariant::fromValue(color));
    }
    return answer(QStringLiteral("PickColor"), options, results);
}

QDBusObjectPath FakePortal::Screenshot(const QString&, const QVariantMap& options) {
    QVariantMap results;
    if (m_responseCode == 0)
        results.insert(QStringLiteral("uri"), m_screenshotUri);
    return answer(QStringLiteral("Screenshot"), options, results);
}

QDBusObjectPath FakePortal::answer(const QString& method, const QVariantMap& options, const QVariantMap& results) {
    ++m_callCount;
    m_lastMethod = method;
    m_lastOptions = options;

    // The portal's rule: the caller's unique name without ':' and with '.' as '_', then the token.
    QString sender = message().service();
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    QString path = QString::fromLatin1(kRequestPrefix) + sender + QLatin1Char('/');
    if (m_timing == Timing::otherHandle || token.isEmpty())
        path += QStringLiteral("fake%1").arg(++m_ownHandles);
    else
        path += token;
    m_lastRequestPath = path;

    m_bus.registerObject(path, new FakePortalRequest(this, path), QDBusConnection::ExportAllSlots);
    switch (m_timing) {
    case Timing::beforeReply:
        emitResponse(path, results);
        break;
    case Timing::afterReply:
        // The method reply goes out when this slot returns; the signal follows it.
        QTimer::singleShot(0, this, [this, path, results] { emitResponse(path, results); });
        break;
    case Timing::otherHandle:
        // A client learns this path only from the reply, so it can listen only from then
        // on; old portals answer after their dialog, which this delay stands for.
        QTimer::singleShot(1000, this, [this, path, results] { emitResponse(path, results); });
        break;
    case Timing::never:
        break;
    }
    return QDBusObjectPath(path);
}

void FakePortal::emitResponse(const QString& path, const QVariantMap& results) {
    if (m_closedRequests.contains(path))
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << m_responseCode << results;
    m_bus.send(signal);
    m_bus.unregisterObject(path);
}

void FakePortal::requestClosed(const QString& path) {
    m_closedRequests << path;
    m_bus.unregisterObject(path);
}

} // namespace vesk::test

#include "FakePortal.moc"
