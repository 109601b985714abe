#pragma once

#include "foundation/Error.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QDBusPendingCallWatcher;

namespace vesk {

// The answer of a portal request: the response code of org.freedesktop.portal.Request's
// Response signal (0 success, 1 cancelled by the user, 2 ended otherwise) and its results.
// Values of the results keep their D-Bus form: a string is a QString, while a structure
// such as PickColor's "color" (ddd) arrives as a QDBusArgument to read with >>.
struct PortalResponse {
    static constexpr uint kSuccess = 0;
    static constexpr uint kCancelled = 1;
    static constexpr uint kOther = 2;

    uint code = kOther;
    QVariantMap results;
};

// What to call: a method of an xdg-desktop-portal interface whose last argument is the
// a{sv} options and which answers with a Request object path.
struct PortalCall {
    QString interface;              // e.g. "org.freedesktop.portal.Screenshot"
    QString method;                 // e.g. "Screenshot"
    QVariantList arguments;         // the arguments before the options, e.g. {QString()} for parent_window
    QVariantMap options;            // "handle_token" is added here
    QString service = QStringLiteral("org.freedesktop.portal.Desktop");
    QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    // How long the portal (and the user, for interactive dialogs) may take to answer.
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};
};

// One call of a portal method that answers later through org.freedesktop.portal.Request.
//
// start() picks a fresh handle_token, subscribes to the Response signal on the request
// path the portal will use (/org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER
// being this connection's unique name without ':' and with '.' as '_'; only signals from
// the owner of the portal's service name count) BEFORE it sends the call, so that a fast
// answer cannot be missed; when the portal returns another handle (older portals), it
// follows that one instead. The completion then runs exactly once, on the GUI thread:
//   - with a PortalResponse when the portal answered (including code 1 and 2);
//   - with a PortalResponse of code kCancelled after cancel(); the portal's request is closed;
//   - with an Error (domain kDomain) when the call failed (kCallFailed, the D-Bus error
//     message as description) or no answer came within the time-out (kTimedOut; the
//     portal's request is closed).
// The request object is a child of `context` and deletes itself after the completion;
// destroying `context` first ends the request silently (no completion; the portal's
// request is closed). Keep a QPointer to it to cancel.
//
//     auto* request = PortalRequest::start(QDBusConnection::sessionBus(),
//         {.interface = "org.freedesktop.portal.Screenshot", .method = "Screenshot",
//          .arguments = {QString()}, .options = {{"interactive", false}}},
//         this, [](Result<PortalResponse> r) { ... r->results["uri"].toString() ... });
class PortalRequest : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDomain = "vesk.portal";
    static constexpr int kCallFailed = 1;
    static constexpr int kTimedOut = 2;

    using Completion = std::function<void(Result<PortalResponse>)>;

    static PortalRequest* start(QDBusConnection bus, PortalCall call, QObject* context, Completion done);

    // The request path that a portal derives from a connection's unique name and a token.
    static QString requestPath(const QString& uniqueName, const QString& token);

    void cancel();

    ~PortalRequest() override;

private slots:
    void onResponse(uint code, const QVariantMap& results);

private:
    PortalRequest(QDBusConnection bus, PortalCall call, QObject* context, Completion done);

    void send();
    void onCallFinished(QDBusPendingCallWatcher* watcher);
    bool subscribe(const QString& path);
    void unsubscribe();
    void closePortalRequest();
    void finish(Result<PortalResponse> result);

    QDBusConnection m_bus;
    PortalCall m_call;
    Completion m_done;
    QString m_path;      // the request path we listen on
    QTimer m_timeout;
};

} // namespace vesk
