/*
 * Carries out one portal call whose real answer arrives as a D-Bus signal, not as the reply to the
 * method. start() subscribes and sends; after that a failed call, the Response signal, the
 * time-out or cancel() leads to finish(), and the first to get there decides the result. m_done
 * doubles as the state: while it holds a function the request is open, and finish() empties it.
 * m_path is the request object that unsubscribing and closing act on, so closing has to come
 * before finish(), which clears it.
 */
#include "platform/portal/PortalRequest.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QUuid>

#include <limits>

namespace vesk {

namespace {

constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

Error portalError(int code, const QString& text) { return Error(QString::fromLatin1(PortalRequest::kDomain), code, text); }

} // namespace

// `done` must hold a callable, since an empty one reads as already finished. Even when send()
// fails at once, the completion is only queued, so the caller can store the returned pointer
// first.
PortalRequest* PortalRequest::start(QDBusConnection bus, PortalCall call, QObject* context, Completion done) {
    auto* request = new PortalRequest(std::move(bus), std::move(call), context, std::move(done));
    request->send();
    return request;
}

// For the name ":1.42" and the token "vesk_ab" the path ends in "request/1_42/vesk_ab".
QString PortalRequest::requestPath(const QString& uniqueName, const QString& token) {
    QString sender = uniqueName.startsWith(QLatin1Char(':')) ? uniqueName.mid(1) : uniqueName;
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

PortalRequest::PortalRequest(QDBusConnection bus, PortalCall call, QObject* context, Completion done)
    : QObject(context), m_bus(std::move(bus)), m_call(std::move(call)), m_done(std::move(done)) {
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        closePortalRequest();
        finish(fail(portalError(kTimedOut, QStringLiteral("The desktop portal did not answer in time."))));
    });
}

PortalRequest::~PortalRequest() {
    // A function still in m_done means that no result was reached, so the portal is told to stop.
    // After finish() no Close is sent.
    if (m_done)
        closePortalRequest();
    unsubscribe();
}

void PortalRequest::send() {
    if (!m_bus.isConnected()) {
        finish(fail(portalError(kCallFailed, QStringLiteral("No connection to the session bus."))));
        return;
    }
    // Tokens are object-path elements: letters, digits and underscores only.
    const QString token = QStringLiteral("vesk_") + QUuid::createUuid().toString(QUuid::Id128);
    // Replaces any handle_token from the caller, because the path subscribed to next is built from
    // this one.
    m_call.options.insert(QStringLiteral("handle_token"), token);
    if (!subscribe(requestPath(m_bus.baseService(), token))) {
        finish(fail(portalError(kCallFailed, QStringLiteral("Cannot listen for the desktop portal's answer."))));
        return;
    }

    QDBusMessage message = QDBusMessage::createMethodCall(m_call.service, m_call.path, m_call.interface, m_call.method);
    QVariantList arguments = m_call.arguments;
    arguments << m_call.options;
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PortalRequest::onCallFinished);
    // QTimer takes an int of milliseconds, so longer limits are capped at the largest int instead
    // of wrapping. The default of five minutes is 300000.
    const auto limit = std::min<std::chrono::milliseconds::rep>(m_call.timeout.count(), std::numeric_limits<int>::max());
    m_timeout.start(static_cast<int>(limit));
}

void PortalRequest::onCallFinished(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (!m_done)
        return; // answered (or cancelled) before the call returned
    if (reply.isError()) {
        const QDBusError error = reply.error();
        finish(fail(portalError(kCallFailed, error.name() + QStringLiteral(": ") + error.message())));
        return;
    }
    // Portals before version 0.9 ignore the token and choose the path themselves.
    const QString handle = reply.value().path();
    // Equal paths are the normal case, and the request just goes on waiting for Response.
    // Otherwise the old path must be dropped first, because subscribe() overwrites m_path.
    if (handle != m_path) {
        unsubscribe();
        if (!subscribe(handle))
            finish(fail(portalError(kCallFailed, QStringLiteral("Cannot listen for the desktop portal's answer."))));
    }
}

void PortalRequest::onResponse(uint code, const QVariantMap& results) {
    finish(PortalResponse{code, results});
}

// Does nothing once a result is on its way, so calling it twice is harmless.
void PortalRequest::cancel() {
    if (!m_done)
        return;
    closePortalRequest();
    finish(PortalResponse{PortalResponse::kCancelled, {}});
}

bool PortalRequest::subscribe(const QString& path) {
    m_path = path;
    return m_bus.connect(m_call.service, m_path, QString::fromLatin1(kRequestInterface), QStringLiteral("Response"),
                         this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unsubscribe() {
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(m_call.service, m_path, QString::fromLatin1(kRequestInterface), QStringLiteral("Response"),
                     this, SLOT(onResponse(uint, QVariantMap)));
    m_path.clear();
}

void PortalRequest::closePortalRequest() {
    if (m_path.isEmpty() || !m_bus.isConnected())
        return;
    // Closes a dialog the portal may still show; nobody waits for the reply.
    m_bus.send(QDBusMessage::createMethodCall(m_call.service, m_path, QString::fromLatin1(kRequestInterface),
                                              QStringLiteral("Close")));
}

// Moving m_done out below makes later calls return here, which keeps the completion to a single
// run.
void PortalRequest::finish(Result<PortalResponse> result) {
    if (!m_done)
        return;
    m_timeout.stop();
    unsubscribe();
    // Delivered from an event of the application object, so the completion may destroy the
    // context (and this request with it) freely; a request destroyed before then stays silent.
    QMetaObject::invokeMethod(QCoreApplication::instance(),
        [self = QPointer<PortalRequest>(this), done = std::exchange(m_done, {}), result = std::move(result)] {
            if (!self)
                return;
            // Scheduled before the completion runs, because that may destroy this object, after
            // which `self` could not be used. The function itself lives in the queued event.
            self->deleteLater();
            done(result);
        }, Qt::QueuedConnection);
}

} // namespace vesk

#include "moc_PortalRequest.cpp"
