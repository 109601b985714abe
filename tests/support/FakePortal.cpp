/*
 * Plays the desktop portal over D-Bus. The calls that return a request path share one route: the
 * slot builds its results, answerFor records the call, works out the path and exports a request
 * object there, and emitResponse sends the Response signal before or after the reply, or not at
 * all, as m_timing says. The optional adaptors for shortcuts and screen casts keep their records
 * in the FakePortal that owns them and read the caller from it.
 */
#include "FakePortal.h"

#include "platform/portal/PortalShortcut.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace vesk::test {

namespace {
constexpr const char* kRequestPrefix = "/org/freedesktop/portal/desktop/request/";
}

// The Request object the portal exports for each call, so that clients can close it.
class FakePortalRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    // A child of the portal, so it is freed with the portal at the latest: a Response takes it off
    // the bus but does not delete it.
    FakePortalRequest(FakePortal* portal, QString path) : QObject(portal), m_portal(portal), m_path(std::move(path)) {}

public slots:
    void Close() {
        m_portal->requestClosed(m_path);
        // Deletion waits for the event loop, because QtDBus is still inside a call on this object.
        deleteLater();
    }

private:
    FakePortal* m_portal;
    QString m_path;
};

// A session of org.freedesktop.portal.Session, which clients close.
class FakePortalSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")
public:
    FakePortalSession(FakePortal* portal, QString path) : QObject(portal), m_portal(portal), m_path(std::move(path)) {}

public slots:
    void Close() {
        // m_lastSession is left alone, so activateShortcut still sends to this session by default
        // after it is closed.
        m_portal->m_closedSessions << m_path;
        m_portal->m_bus.unregisterObject(m_path);
        deleteLater();
    }

private:
    FakePortal* m_portal;
    QString m_path;
};

// org.freedesktop.portal.GlobalShortcuts beside the portal's own interface. QtDBus gives the
// call's context to the object the adaptor belongs to, so the caller is read from there.
class FakeGlobalShortcuts : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit FakeGlobalShortcuts(FakePortal* portal) : QDBusAbstractAdaptor(portal), m_portal(portal) {
        vesk::registerPortalShortcutTypes();
    }
    uint version() const { return 1; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        QString sender = m_portal->message().service();
        // An object path allows neither ':' nor '.', so caller ":1.42" becomes "1_42"; with the
        // token "s1" the session path ends in "/session/1_42/s1".
        sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("session_handle_token")).toString();
        m_portal->m_bus.registerObject(session, new FakePortalSession(m_portal, session), QDBusConnection::ExportAllSlots);
        // FakeScreenCast writes this field too, so the default session of activateShortcut is the
        // latest from either interface.
        m_portal->m_lastSession = session;
        return m_portal->answerFor(m_portal->message().service(), QStringLiteral("CreateSession"), options,
                                   {{QStringLiteral("session_handle"), session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session, const vesk::PortalShortcutList& shortcuts, const QString&,
                                  const QVariantMap& options) {
        m_portal->m_lastShortcuts.clear();
        vesk::PortalShortcutList bound;
        for (const vesk::PortalShortcut& shortcut : shortcuts) {
            // Recorded whether bound or not: asked for "a" and "b" with "b" set as unbound,
            // lastShortcuts() has both while the answer lists only "a". An id without a preferred
            // trigger is kept with an invalid value.
            m_portal->m_lastShortcuts.insert(shortcut.id, shortcut.properties.value(QStringLiteral("preferred_trigger")));
            if (!m_portal->m_unboundShortcuts.contains(shortcut.id))
                bound << vesk::PortalShortcut{shortcut.id, {{QStringLiteral("trigger_description"), QStringLiteral("as asked")}}};
        }
        m_portal->m_lastSession = session.path();
        return m_portal->answerFor(m_portal->message().service(), QStringLiteral("BindShortcuts"), options,
                                   {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
    }

private:
    FakePortal* m_portal;
};

// One stream of ScreenCast.Start's "streams" (a(ua{sv})).
struct FakeCastStream {
    uint node = 0;
    QVariantMap properties;
};
// The order of the fields makes the signature (ua{sv}), and operator>> must read them in the same
// order.
QDBusArgument& operator<<(QDBusArgument& arg, const FakeCastStream& s) {
    arg.beginStructure();
    arg << s.node << s.properties;
    arg.endStructure();
    return arg;
}
// The fake only sends streams, but qDBusRegisterMetaType needs both operators.
const QDBusArgument& operator>>(const QDBusArgument& arg, FakeCastStream& s) {
    arg.beginStructure();
    arg >> s.node >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace vesk::test

// The macro has to stand outside any namespace, so vesk::test is closed around it, and it comes
// before the first use of the type in a QVariant.
Q_DECLARE_METATYPE(vesk::test::FakeCastStream)

namespace vesk::test {

// org.freedesktop.portal.ScreenCast: sessions as the GlobalShortcuts ones, Start's streams
// and the PipeWire remote as the test configured them.
class FakeScreenCast : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
    Q_PROPERTY(uint AvailableCursorModes READ availableCursorModes)
    Q_PROPERTY(uint version READ version)
public:
    explicit FakeScreenCast(FakePortal* portal) : QDBusAbstractAdaptor(portal), m_portal(portal) {
        // QtDBus must know both the element and the list before Start can send the list inside a
        // variant.
        qDBusRegisterMetaType<FakeCastStream>();
        qDBusRegisterMetaType<QList<FakeCastStream>>();
    }
    uint availableSourceTypes() const { return 1 | 2; }
    uint availableCursorModes() const { return 1 | 2; }
    uint version() const { return 4; }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        QString sender = m_portal->message().service();
        sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("session_handle_token")).toString();
        m_portal->m_bus.registerObject(session, new FakePortalSession(m_portal, session), QDBusConnection::ExportAllSlots);
        m_portal->m_lastSession = session;
        return m_portal->answerFor(m_portal->message().service(), QStringLiteral("CreateSession"), options,
                                   {{QStringLiteral("session_handle"), session}});
    }
    QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options) {
        // Kept apart from m_lastOptions, which the following Start overwrites.
        m_portal->m_lastCastOptions = options;
        return m_portal->answerFor(m_portal->message().service(), QStringLiteral("SelectSources"), options, {});
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options) {
        QVariantMap results;
        // Asks whether a node is set, not what it is: node 0 still gives a stream, and only an
        // empty optional leaves "streams" out. Unlike PickColor, this does not look at the
        // response code.
        if (m_portal->m_castNode) {
            QDBusArgument size;
            size.beginStructure();
            size << 1920 << 1080;
            size.endStructure();
            results.insert(QStringLiteral("streams"),
                           QVariant::fromValue(QList<FakeCastStream>{{*m_portal->m_castNode, {{QStringLiteral("size"), QVariant::fromValue(size)}}}}));
        }
        return m_portal->answerFor(m_portal->message().service(), QStringLiteral("Start"), options, results);
    }
    // Replies with the descriptor itself instead of a request path, so it goes round answerFor: no
    // Response follows, and callCount() and lastMethod() do not change.
    QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&) {
        int fds[2] = {-1, -1};
        if (m_portal->m_castRemoteIsSocket) {
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
            // While this end is open the client's end sees no hang-up. reset() closes the end kept
            // from an earlier call.
            m_peer.reset(new int(fds[1]));
        } else {
            fds[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        QDBusUnixFileDescriptor out(fds[0]); // dups
        ::close(fds[0]);
        return out;
    }

private:
    FakePortal* m_portal;
    // The far end of the last remote, kept open while the fake lives.
    std::unique_ptr<int, void (*)(int*)> m_peer{nullptr, [](int* fd) {
                                                    ::close(*fd);
                                                    // The int is on the heap only so that unique_ptr can
                                                    // own the descriptor; the deleter does not run for
                                                    // the initial null.
                                                    delete fd;
                                                }};
};

// The object's address in the connection name gives portals that live side by side in one process
// separate connections. m_connectionName must stay declared before m_bus, whose initialiser reads
// it.
FakePortal::FakePortal(const QString& busAddress, QObject* parent, bool withGlobalShortcuts, bool withScreenCast)
    : QObject(parent),
      m_connectionName(QStringLiteral("vesk-fake-portal-%1").arg(reinterpret_cast<quintptr>(this))),
      m_bus(QDBusConnection::connectToBus(busAddress, m_connectionName)) {
    // Creating the adaptors is enough: they are children of this object, which frees them and
    // exports them through ExportAdaptors, so they are made before registerObject.
    if (withGlobalShortcuts)
        new FakeGlobalShortcuts(this);
    if (withScreenCast)
        new FakeScreenCast(this);
    // Stops at the first step that fails: without a bus, or with the name taken, no object is
    // exported.
    m_registered = m_bus.isConnected() && m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
                   m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                            QDBusConnection::ExportAdaptors);
}

FakePortal::~FakePortal() {
    m_bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    // Removes the name from QtDBus's list; the connection itself closes once the last
    // QDBusConnection that refers to it, such as m_bus, is gone.
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakePortal::setPickedColor(double red, double green, double blue) {
    m_color[0] = red;
    m_color[1] = green;
    m_color[2] = blue;
}

QDBusObjectPath FakePortal::PickColor(const QString&, const QVariantMap& options) {
    QVariantMap results;
    // With code 1 the Response carries an empty map and no colour. This is settled when the call
    // arrives, so a test sets the code and the colour beforehand.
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
    // message() is valid only while QtDBus delivers a call to this object, so the caller is read
    // here and not later in a timer.
    return answerFor(message().service(), method, options, results);
}

bool FakePortal::activateShortcut(const QString& id, QString session) {
    if (session.isEmpty())
        session = m_lastSession;
    // The signal comes from the portal's own path and names the session as its first argument.
    // Neither the session nor the id is checked, so an unbound id can be sent as well.
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
                                                     QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
    // True means that the message was queued, not that a client received it.
    return m_bus.send(signal);
}

QDBusObjectPath FakePortal::answerFor(const QString& caller, const QString& method, const QVariantMap& options,
                                      const QVariantMap& results) {
    ++m_callCount;
    m_lastMethod = method;
    m_lastOptions = options;

    // The portal's rule: the caller's unique name without ':' and with '.' as '_', then the token.
    QString sender = caller;
    sender.remove(0, sender.startsWith(QLatin1Char(':')) ? 1 : 0).replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString token = options.value(QStringLiteral("handle_token")).toString();
    QString path = QString::fromLatin1(kRequestPrefix) + sender + QLatin1Char('/');
    // Caller ":1.42" with the token "abc" gives ".../request/1_42/abc". With otherHandle, or
    // without a token, the counter gives ".../request/1_42/fake1", then "fake2".
    if (m_timing == Timing::otherHandle || token.isEmpty())
        path += QStringLiteral("fake%1").arg(++m_ownHandles);
    else
        path += token;
    m_lastRequestPath = path;

    // Exported before the path is returned, so the client can call Close as soon as it learns the
    // path from the reply.
    m_bus.registerObject(path, new FakePortalRequest(this, path), QDBusConnection::ExportAllSlots);
    switch (m_timing) {
    // Both messages leave on one connection, so they keep this order; the request object is
    // already off the bus when the reply goes out.
    case Timing::beforeReply:
        emitResponse(path, results);
        break;
    // With `this` as its context the timer is dropped if the portal is destroyed first. The path
    // and results are captured by copy, since the references end with the call.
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
    // A request closed before its delayed answer is due gets none. Paths stay in this list, so a
    // caller that uses a closed request's token again gets no Response either.
    if (m_closedRequests.contains(path))
        return;
    QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    // The code is read at this moment: changing it between a call and its delayed answer alters
    // the code sent but not the results.
    signal << m_responseCode << results;
    m_bus.send(signal);
    // The request ends with its Response, so a later Close finds no object at this path.
    m_bus.unregisterObject(path);
}

void FakePortal::requestClosed(const QString& path) {
    m_closedRequests << path;
    m_bus.unregisterObject(path);
}

} // namespace vesk::test

#include "FakePortal.moc"

#include "moc_FakePortal.cpp"
