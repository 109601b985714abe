/*
 * Opens a screen cast through the desktop portal and hands back its session handle, the
 * description of one stream and a PipeWire socket. open() creates a ScreenCastFlow that runs
 * CreateSession, a property lookup, SelectSources, Start and OpenPipeWireRemote, each begun from
 * the answer to the one before. A failing step ends the flow through finish(), except the lookup,
 * which falls back to a plain monitor cast. openAndWait() runs the same flow on the context's
 * thread while its caller blocks. After success the receiver owns the descriptor and the open
 * session, which close() ends.
 */
#include "platform/portal/PortalScreenCast.h"

#include "platform/ScreenSource.h"
#include "platform/portal/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>

#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

const QString kCastService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kCastPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kCastInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
constexpr uint kMonitor = 1;
constexpr uint kWindow = 2;
constexpr uint kCursorEmbedded = 2;

// Called only for codes other than success. It keeps a user's refusal apart from a portal failure,
// so callers can treat the two differently.
Error declined(uint code) {
    if (code == PortalResponse::kCancelled)
        return ScreenSourceError::cancelled(QStringLiteral("Screen recording was not allowed."));
    return ScreenSourceError::protocol(QStringLiteral("the portal ended the screen cast request (response %1)").arg(code));
}

// The steps of one open, each answered before the next is asked.
class ScreenCastFlow : public QObject {
public:
    // As a child of `context` the flow disappears with it, along with the requests and watchers
    // that are its own children, and `done` is then not called.
    ScreenCastFlow(QDBusConnection bus, QObject* context, PortalScreenCast::Completion done, std::chrono::milliseconds timeout)
        : QObject(context), m_bus(std::move(bus)), m_done(std::move(done)), m_timeout(timeout) {}

    void createSession() {
        const QString token = QStringLiteral("vesk_cast_%1").arg(QRandomGenerator::global()->generate());
        request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), token}},
                [this](const QVariantMap& results) {
                    const QVariant handle = results.value(QStringLiteral("session_handle"));
                    // The handle may come as an object path or as a string; both are reduced to
                    // text, and a missing one gives the empty string rejected below.
                    m_session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
                    if (m_session.isEmpty())
                        return finish(fail(ScreenSourceError::protocol(QStringLiteral("the portal opened no screen cast session"))));
                    selectSources();
                });
    }

private:
    // Runs one portal request and calls `next` only with the results of a successful answer.
    // Errors and refusals end the flow here, so the steps need not check for them.
    void request(const QString& method, QVariantList arguments, QVariantMap options, std::function<void(const QVariantMap&)> next) {
        PortalCall call;
        call.interface = kCastInterface;
        call.method = method;
        call.arguments = std::move(arguments);
        call.options = std::move(options);
        call.timeout = m_timeout;
        // The request is a child of this flow, so its completion cannot run after the flow is
        // gone, and capturing `this` holds.
        PortalRequest::start(m_bus, std::move(call), this, [this, next = std::move(next)](Result<PortalResponse> response) {
            if (!response)
                return finish(fail(response.error()));
            if (response->code != PortalResponse::kSuccess)
                return finish(fail(declined(response->code)));
            next(response->results);
        });
    }

    // What the portal offers, asked without blocking: the portal may live on this very
    // thread's connection's other end only after a round trip through the bus.
    void selectSources() {
        QDBusMessage getAll = QDBusMessage::createMethodCall(kCastService, kCastPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                             QStringLiteral("GetAll"));
        getAll << kCastInterface;
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(getAll, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QVariantMap> reply = *w;
            // A failed lookup does not end the flow. The empty map makes both masks 0, which asks
            // for monitors only and sets no cursor mode.
            const QVariantMap properties = reply.isError() ? QVariantMap() : reply.value();
            selectSources(properties.value(QStringLiteral("AvailableSourceTypes")).toUInt(),
                          properties.value(QStringLiteral("AvailableCursorModes")).toUInt());
        });
    }

    // Monitors are asked for in any case, windows only if offered, and other bits are dropped: a
    // mask of 7 gives 1 | (7 & 2) = 3, while 0 or 1 gives 1.
    void selectSources(uint types, uint cursors) {
        QVariantMap options{{QStringLiteral("types"), uint(kMonitor | (types & kWindow))}, {QStringLiteral("multiple"), false}};
        // The pointer drawn into the pictures, so a recording shows it. Metadata mode (the
        // pointer's position and bitmap beside the pictures) is not asked for: the portal
        // backend of wlroots desktops offers only hidden and embedded, so there would be
        // no desktop here to prove a renderer of our own against, and a pointer that
        // silently went missing from recordings is worse than one without a halo. The
        // cursor file and the pointer overlays are therefore X11 only.
        if (cursors & kCursorEmbedded)
            options.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
        // The results are not needed: success alone allows the next step.
        request(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(m_session))}, options,
                [this](const QVariantMap&) { startCast(); });
    }

    void startCast() {
        request(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(m_session)), QString()}, {},
                [this](const QVariantMap& results) {
                    auto stream = PortalScreenCast::firstStream(results.value(QStringLiteral("streams")));
                    if (!stream)
                        return finish(fail(stream.error()));
                    // Kept in a member because the descriptor arrives in a later callback, where
                    // the session is put together.
                    m_stream = *stream;
                    openRemote();
                });
    }

    // This method returns the descriptor directly in its reply, not through a Request object, so
    // it uses a plain pending call and has to apply the time-out itself.
    void openRemote() {
        QDBusMessage call = QDBusMessage::createMethodCall(kCastService, kCastPath, kCastInterface, QStringLiteral("OpenPipeWireRemote"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap();
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, int(m_timeout.count())), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
            if (reply.isError())
                return finish(fail(ScreenSourceError::protocol(QStringLiteral("OpenPipeWireRemote: ") + reply.error().message())));
            // The reply's descriptor is closed when its wrapper goes away, so a duplicate is taken
            // that outlives it. The 3 keeps the copy clear of standard input, output and error (0
            // to 2), and CLOEXEC keeps it from programs started later.
            const int fd = reply.value().isValid() ? ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3) : -1;
            struct stat st {};
            // The order matters: fstat() runs only on a valid descriptor, and the file type is
            // read only after fstat() has filled `st`.
            if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
                // Nothing else owns the duplicate yet, so a descriptor of the wrong kind has to be
                // closed here.
                if (fd >= 0)
                    ::close(fd);
                return finish(fail(ScreenSourceError::protocol(QStringLiteral("the portal's PipeWire remote is not a socket"))));
            }
            finish(PortalScreenCast::Session{m_session, m_stream, fd});
        });
    }

    void finish(Result<PortalScreenCast::Session> result) {
        // A failure after CreateSession would leave the session open at the portal, so it is
        // closed here. On success it stays open for the receiver.
        if (!result && !m_session.isEmpty())
            PortalScreenCast::close(m_bus, m_session);
        // The function is moved out and called last, with deletion merely scheduled, so it may
        // destroy the context and this flow with it.
        auto done = std::move(m_done);
        deleteLater();
        if (done)
            done(std::move(result));
    }

    QDBusConnection m_bus;
    PortalScreenCast::Completion m_done;
    std::chrono::milliseconds m_timeout;
    // Empty until CreateSession has answered, which tells finish() whether there is a session to
    // close.
    QString m_session;
    PortalScreenCast::Stream m_stream;
};

} // namespace

// Must run on the thread of `context`, because a QObject's parent has to live in the same thread.
void PortalScreenCast::open(QDBusConnection bus, QObject* context, Completion done, std::chrono::milliseconds timeout) {
    auto* flow = new ScreenCastFlow(std::move(bus), context, std::move(done), timeout);
    flow->createSession();
}

// Call it from another thread than that of `context`, whose event loop must be running: blocking
// that loop would keep the queued call from starting until the wait runs out. With a time-out of
// 60 seconds the wait lasts at most 4 * 60 + 5 = 245 seconds.
Result<PortalScreenCast::Session> PortalScreenCast::openAndWait(QDBusConnection bus, QObject* context,
                                                                std::chrono::milliseconds timeout) {
    // Shared because std::function needs a copyable callable and a promise can only be moved. It
    // also keeps the promise alive for an answer that comes after this function has given up.
    auto promise = std::make_shared<std::promise<Result<Session>>>();
    auto answer = promise->get_future();
    QMetaObject::invokeMethod(
        context,
        [bus, context, promise, timeout] {
            open(bus, context, [promise](Result<Session> result) { promise->set_value(std::move(result)); }, timeout);
        },
        Qt::QueuedConnection);
    // Four requests, each bounded by the time-out, and a little for the rest.
    if (answer.wait_for(timeout * 4 + std::chrono::seconds(5)) != std::future_status::ready)
        return fail(Error(QString::fromLatin1(PortalRequest::kDomain), PortalRequest::kTimedOut,
                          QStringLiteral("the portal did not answer the screen cast")));
    return answer.get();
}

// Sends the call without waiting for or looking at the reply. An empty handle is ignored, since it
// names no object to call.
void PortalScreenCast::close(QDBusConnection bus, const QString& sessionHandle) {
    if (sessionHandle.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kCastService, sessionHandle, QStringLiteral("org.freedesktop.portal.Session"),
                                                       QStringLiteral("Close"));
    bus.asyncCall(call);
}

Result<PortalScreenCast::Stream> PortalScreenCast::firstStream(const QVariant& streams) {
    const Error none = ScreenSourceError::protocol(QStringLiteral("the portal's screen cast has no stream"));
    if (!streams.canConvert<QDBusArgument>())
        return fail(none);
    const QDBusArgument arg = streams.value<QDBusArgument>();
    // The layout is checked before reading, because the extraction below takes the fields in
    // exactly this order and these types.
    if (arg.currentSignature() != QLatin1String("a(ua{sv})"))
        return fail(none);
    std::optional<Stream> first;
    arg.beginArray();
    while (!arg.atEnd()) {
        quint32 node = 0;
        QVariantMap properties;
        arg.beginStructure();
        arg >> node >> properties;
        arg.endStructure();
        // Later entries are read in full and then dropped. Reading is what moves the argument
        // forward, so skipping ahead of it would never reach the end of the array.
        if (first)
            continue;
        Stream stream;
        stream.nodeId = node;
        // Reads a property made of two integers. A missing key or another layout gives no value,
        // and the stream keeps its default for that field.
        auto pair = [&](const QString& key) -> std::optional<QPoint> {
            const QVariant v = properties.value(key);
            if (!v.canConvert<QDBusArgument>())
                return std::nullopt;
            const QDBusArgument a = v.value<QDBusArgument>();
            if (a.currentSignature() != QLatin1String("(ii)"))
                return std::nullopt;
            int x = 0, y = 0;
            a.beginStructure();
            a >> x >> y;
            a.endStructure();
            return QPoint(x, y);
        };
        // A size counts only if both sides are positive: (1920, 1080) is taken, (0, 0) is not. A
        // position may be zero or negative, so it is taken as it comes.
        if (auto size = pair(QStringLiteral("size")); size && size->x() > 0 && size->y() > 0)
            stream.size = QSize(size->x(), size->y());
        if (auto position = pair(QStringLiteral("position")))
            stream.position = *position;
        first = stream;
    }
    arg.endArray();
    if (!first)
        return fail(none);
    // Only the first entry is judged: if its node is 0 the result is an error, even when a later
    // entry has a usable one.
    if (first->nodeId == 0)
        return fail(ScreenSourceError::protocol(QStringLiteral("the portal's screen cast stream has no PipeWire node")));
    return *first;
}

} // namespace vesk
