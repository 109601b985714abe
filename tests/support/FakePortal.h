#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vesk::test {

// A stand-in for the desktop portal on a private bus (see PrivateSessionBus): it owns
// org.freedesktop.portal.Desktop on a connection of its own, serves
// org.freedesktop.portal.Screenshot (PickColor and Screenshot) at
// /org/freedesktop/portal/desktop, and answers each call the way a real portal does: it
// returns the request path derived from the caller's unique name and handle_token,
// exports an org.freedesktop.portal.Request object there (whose Close it records), and
// emits Request.Response on that path with the answer the test configured.
//
// With `withGlobalShortcuts` it also serves org.freedesktop.portal.GlobalShortcuts
// (CreateSession, BindShortcuts, the Activated signal, Session.Close); without it that
// interface is missing, as on desktops whose portal backend lacks it.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    // The interface's version property, which clients read to see that the portal is there.
    Q_PROPERTY(uint version READ version)
public:
    // How the portal answers a call.
    enum class Timing {
        afterReply,   // the usual order: method reply, then Response
        beforeReply,  // Response before the method reply (only a client that subscribed first sees it)
        otherHandle,  // like portals before 0.9: ignores handle_token and answers, a little
                      // later, on a path of its own
        never,        // no Response at all (time-out tests); Close still works
    };

    // Connects to the bus at `busAddress` and takes the portal's name. Check isRegistered().
    // With `withScreenCast` it serves org.freedesktop.portal.ScreenCast as well
    // (CreateSession, SelectSources, Start, OpenPipeWireRemote, Session.Close).
    explicit FakePortal(const QString& busAddress, QObject* parent = nullptr, bool withGlobalShortcuts = false,
                        bool withScreenCast = false);
    ~FakePortal() override;

    bool isRegistered() const { return m_registered; }
    uint version() const { return 2; }

    // --- answers ---
    void setTiming(Timing timing) { m_timing = timing; }
    // The Response code: 0 success, 1 cancelled by the user, 2 other.
    void setResponseCode(uint code) { m_responseCode = code; }
    // PickColor's "color" result.
    void setPickedColor(double red, double green, double blue);
    // Screenshot's "uri" result.
    void setScreenshotUri(const QString& uri) { m_screenshotUri = uri; }

    // --- what happened ---
    int callCount() const { return m_callCount; }
    QString lastMethod() const { return m_lastMethod; }
    QVariantMap lastOptions() const { return m_lastOptions; }
    QString lastRequestPath() const { return m_lastRequestPath; }
    QStringList closedRequests() const { return m_closedRequests; }

    // --- global shortcuts ---
    // Shortcut ids that BindShortcuts leaves out of its answer (the desktop did not bind them).
    void setUnboundShortcuts(const QStringList& ids) { m_unboundShortcuts = ids; }
    // The last BindShortcuts: each id with its "preferred_trigger".
    QVariantMap lastShortcuts() const { return m_lastShortcuts; }
    QString lastSession() const { return m_lastSession; }
    QStringList closedSessions() const { return m_closedSessions; }
    // Sends Activated for `id` in `session` (default: the last session).
    bool activateShortcut(const QString& id, QString session = {});

    // --- screen cast ---
    // Start's "streams": one stream of this node (0 is answered as given), or none at all.
    void setCastNode(std::optional<uint> node) { m_castNode = node; }
    // OpenPipeWireRemote hands out one end of a socket pair, or a plain file.
    void setCastRemoteIsSocket(bool socket) { m_castRemoteIsSocket = socket; }
    // SelectSources' options.
    QVariantMap lastCastOptions() const { return m_lastCastOptions; }

public slots:
    QDBusObjectPath PickColor(const QString& parent_window, const QVariantMap& options);
    QDBusObjectPath Screenshot(const QString& parent_window, const QVariantMap& options);

private:
    QDBusObjectPath answer(const QString& method, const QVariantMap& options, const QVariantMap& results);
    QDBusObjectPath answerFor(const QString& sender, const QString& method, const QVariantMap& options, const QVariantMap& results);
    void emitResponse(const QString& path, const QVariantMap& results);
    void requestClosed(const QString& path);

    friend class FakePortalRequest;
    friend class FakeGlobalShortcuts;
    friend class FakePortalSession;
    friend class FakeScreenCast;

    QString m_connectionName;
    QDBusConnection m_bus;
    bool m_registered = false;
    Timing m_timing = Timing::afterReply;
    uint m_responseCode = 0;
    double m_color[3] = {0, 0, 0};
    QString m_screenshotUri;
    int m_callCount = 0;
    int m_ownHandles = 0;
    QString m_lastMethod;
    QVariantMap m_lastOptions;
    QString m_lastRequestPath;
    QStringList m_closedRequests;
    QStringList m_unboundShortcuts;
    QVariantMap m_lastShortcuts;
    QString m_lastSession;
    QStringList m_closedSessions;
    std::optional<uint> m_castNode = 42;
    bool m_castRemoteIsSocket = true;
    QVariantMap m_lastCastOptions;
};

} // namespace vesk::test
