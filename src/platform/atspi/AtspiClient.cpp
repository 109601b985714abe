/*
 * Speaks the AT-SPI protocol in blocking D-Bus calls and unpacks the replies into plain values,
 * with an empty result for failure. The session bus supplies the address of the accessibility bus,
 * which bus() opens on demand and reopens after a loss. Element queries go through callOnBus,
 * which limits the wait by both the per-call time-out and the current deadline. Reply signatures
 * are compared before unpacking, because the answers come from other applications. The connection
 * flag, deadline and caches are plain members without a lock.
 */
#include "platform/atspi/AtspiClient.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <atspi/atspi-constants.h>

#include <atomic>
#include <cstdlib>

namespace vesk::atspi {
namespace {

constexpr const char* kBusLauncherService = "org.a11y.Bus";
constexpr const char* kBusLauncherPath = "/org/a11y/bus";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Frames beyond this are nonsense from a confused or hostile application.
constexpr int kLargestCoordinate = 1 << 20;

// Consumes one structure and moves the argument on, so children() can call it once per array
// entry. A wrong signature returns before anything is consumed. Null references are passed
// through; the callers filter them.
std::optional<AccessibleRef> readRef(const QDBusArgument& arg) {
    if (arg.currentSignature() != QLatin1String("(so)"))
        return std::nullopt;
    AccessibleRef ref;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> ref.service >> path;
    arg.endStructure();
    ref.path = path.path();
    return ref;
}

// Folds a null reference into "nothing", so parent() and childAtPoint() have a single empty answer
// for a failed call and for no such element.
std::optional<AccessibleRef> refFromVariant(const QVariant& v) {
    if (!v.canConvert<QDBusArgument>())
        return std::nullopt;
    auto ref = readRef(qvariant_cast<QDBusArgument>(v));
    if (!ref || ref->isNull())
        return std::nullopt;
    return ref;
}

QDBusMessage methodCall(const AccessibleRef& e, const char* interface, const char* method) {
    return QDBusMessage::createMethodCall(e.service, e.path, QString::fromLatin1(interface), QString::fromLatin1(method));
}

} // namespace

bool AccessibleRef::isNull() const {
    return service.isEmpty() || path.isEmpty() || path == QLatin1String(ATSPI_DBUS_PATH_NULL);
}

std::chrono::milliseconds Deadline::remaining() const {
    // The cast cuts off fractions: with 0.9 ms left this is 0, and mayCall refuses a call although
    // passed() is still false.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

AtspiClient::AtspiClient(QDBusConnection session, std::chrono::milliseconds callTimeout)
    : m_session(std::move(session)), m_callTimeout(callTimeout) {
    // QtDBus registers connections by name for the whole process. Two clients with one name would
    // share a connection, and the first to drop it would cut off the other. The counter is atomic
    // because clients may be created on different threads.
    static std::atomic<int> counter{0};
    m_busName = QStringLiteral("vesk-atspi-%1").arg(counter.fetch_add(1));
}

AtspiClient::~AtspiClient() { dropBus(); }

void AtspiClient::dropBus() {
    if (m_connected)
        QDBusConnection::disconnectFromBus(m_busName);
    m_connected = false;
}

int AtspiClient::callTimeoutMs() {
    auto timeout = m_callTimeout;
    // With a 200 ms call time-out and 50 ms left until the deadline, the call gets 50 ms. Without
    // a deadline it gets the full 200.
    if (m_deadline)
        timeout = std::min(timeout, m_deadline->remaining());
    return int(timeout.count());
}

bool AtspiClient::mayCall() {
    if (callTimeoutMs() <= 0) {
        m_deadlineHit = true;
        return false;
    }
    return true;
}

std::optional<QDBusMessage> AtspiClient::callOnBus(const QDBusMessage& message) {
    if (!mayCall())
        return std::nullopt;
    std::optional<QDBusConnection> connection = bus();
    if (!connection)
        return std::nullopt;
    // The time-out is worked out afresh here, since bus() may have used up part of the remaining
    // time by connecting.
    const QDBusMessage reply = connection->call(message, QDBus::Block, callTimeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A wait cut short by the deadline comes back as an ordinary error reply, so the clock has
        // to tell it from an application's own refusal.
        if (m_deadline && m_deadline->passed())
            m_deadlineHit = true;
        // An error from one application leaves the shared connection in place. Only a lost
        // connection is dropped, which lets the next call connect again.
        if (!connection->isConnected())
            dropBus();
        return std::nullopt;
    }
    return reply;
}

std::optional<QDBusConnection> AtspiClient::bus() {
    if (m_connected) {
        // Looks up the registered connection by name and opens nothing. A dead one has to be
        // dropped before connecting again, because connectToBus would hand back the connection
        // already held under that name.
        QDBusConnection existing(m_busName);
        if (existing.isConnected())
            return existing;
        dropBus();
    }
    if (!mayCall())
        return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kBusLauncherService), QString::fromLatin1(kBusLauncherPath),
                                                      QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // Goes straight to the session bus: callOnBus needs the accessibility bus, whose address is
    // only being asked for here.
    const QDBusMessage reply = m_session.call(ask, QDBus::Block, callTimeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s"))
        return std::nullopt;
    const QString address = reply.arguments().value(0).toString();
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection connection = QDBusConnection::connectToBus(address, m_busName);
    // Set before the test below because dropBus does nothing while the flag is false, and the
    // failed connection would stay registered under this name.
    m_connected = true;
    if (!connection.isConnected()) {
        dropBus();
        return std::nullopt;
    }
    return connection;
}

bool AtspiClient::isTrusted() {
    const auto now = std::chrono::steady_clock::now();
    // Losing the bus voids a remembered yes. After a yes at 0 s, a check at 0.4 s returns without
    // a call and one at 1.2 s asks again.
    if (m_trustedAt && now - *m_trustedAt < std::chrono::seconds(1) && m_connected)
        return true;
    m_trustedAt.reset();
    // No time to ask is not an answer, so the last known trust stays as it was.
    if (!mayCall())
        return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kBusLauncherService), QString::fromLatin1(kBusLauncherPath),
                                                      QString::fromLatin1(kProperties), QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = m_session.call(ask, QDBus::Block, callTimeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v")) {
        // No launcher on the session bus means no accessibility; a late answer means nothing.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply"))
            m_lastTrust = false;
        return false;
    }
    const QVariant enabled = qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    // The tests run in this order so that the accessibility bus is contacted only once the
    // launcher has said yes.
    if (enabled.metaType().id() != QMetaType::Bool || !enabled.toBool() || !bus()) {
        m_lastTrust = false;
        return false;
    }
    // Takes the time from before the calls, so the second of validity counts from the start of the
    // check and a slow answer does not extend it.
    m_trustedAt = now;
    m_lastTrust = true;
    return true;
}

std::vector<AccessibleRef> AtspiClient::applications() {
    // The children of the registry's root are the registered applications. An empty list can also
    // mean that the call failed.
    return children(AccessibleRef{QString::fromLatin1(ATSPI_DBUS_NAME_REGISTRY), QString::fromLatin1(ATSPI_DBUS_PATH_ROOT)});
}

std::optional<std::int64_t> AtspiClient::processId(const QString& service) {
    if (auto known = m_pids.find(service); known != m_pids.end())
        return known->second;
    // Asks the daemon of the accessibility bus, since the service names in references belong to
    // that bus and mean nothing on the session bus.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask << service;
    auto reply = callOnBus(ask);
    if (!reply || reply->signature() != QLatin1String("u"))
        return std::nullopt;
    const std::int64_t pid = reply->arguments().value(0).toUInt();
    // Failures are not remembered, so a later search asks again.
    if (pid < 1)
        return std::nullopt;
    m_pids[service] = pid;
    return pid;
}

bool AtspiClient::grabFocus(const AccessibleRef& element) {
    auto reply = callOnBus(methodCall(element, ATSPI_DBUS_INTERFACE_COMPONENT, "GrabFocus"));
    return reply && reply->signature() == QLatin1String("b") && reply->arguments().value(0).toBool();
}

std::optional<std::uint32_t> AtspiClient::role(const AccessibleRef& element) {
    auto reply = callOnBus(methodCall(element, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole"));
    if (!reply || reply->signature() != QLatin1String("u"))
        return std::nullopt;
    return reply->arguments().value(0).toUInt();
}

std::optional<std::uint64_t> AtspiClient::states(const AccessibleRef& element) {
    auto reply = callOnBus(methodCall(element, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState"));
    if (!reply || reply->signature() != QLatin1String("au"))
        return std::nullopt;
    const QVariant v = reply->arguments().value(0);
    QList<uint> words;
    // The array can arrive still marshalled or already as a list, so both forms are read.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
        arg >> words;
    } else {
        words = v.value<QList<uint>>();
    }
    // Two 32-bit words, low half first.
    std::uint64_t states = 0;
    // Missing words leave their bits at 0 and words after the second are ignored. The widening has
    // to come before the shift: words {0, 1} give bit 32, which a 32-bit shift could not reach.
    if (words.size() > 0)
        states |= words[0];
    if (words.size() > 1)
        states |= std::uint64_t(words[1]) << 32;
    return states;
}

// Removes the outer variant but does not look at the type inside. Each caller checks that, so a
// value of the wrong type counts as no answer.
std::optional<QVariant> AtspiClient::property(const AccessibleRef& element, const char* interface, const char* name) {
    QDBusMessage ask = methodCall(element, kProperties, "Get");
    ask << QString::fromLatin1(interface) << QString::fromLatin1(name);
    auto reply = callOnBus(ask);
    if (!reply || reply->signature() != QLatin1String("v"))
        return std::nullopt;
    return qvariant_cast<QDBusVariant>(reply->arguments().value(0)).variant();
}

std::optional<QString> AtspiClient::name(const AccessibleRef& element) {
    auto v = property(element, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Name");
    if (!v || v->metaType().id() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::vector<AccessibleRef> AtspiClient::children(const AccessibleRef& element) {
    auto reply = callOnBus(methodCall(element, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildren"));
    std::vector<AccessibleRef> out;
    if (!reply || reply->signature() != QLatin1String("a(so)"))
        return out;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(reply->arguments().value(0));
    arg.beginArray();
    while (!arg.atEnd()) {
        // readRef consumes the entry even when the reference is null and gets skipped, which keeps
        // the loop advancing.
        if (auto ref = readRef(arg); ref && !ref->isNull())
            out.push_back(std::move(*ref));
    }
    arg.endArray();
    return out;
}

std::optional<AccessibleRef> AtspiClient::parent(const AccessibleRef& element) {
    auto v = property(element, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "Parent");
    if (!v)
        return std::nullopt;
    return refFromVariant(*v);
}

std::optional<QRect> AtspiClient::extents(const AccessibleRef& element) {
    QDBusMessage ask = methodCall(element, ATSPI_DBUS_INTERFACE_COMPONENT, "GetExtents");
    ask << uint(ATSPI_COORD_TYPE_SCREEN);
    auto reply = callOnBus(ask);
    if (!reply || reply->signature() != QLatin1String("(iiii)"))
        return std::nullopt;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(reply->arguments().value(0));
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    for (int v : {x, y, w, h})
        if (std::abs(v) > kLargestCoordinate)
            return std::nullopt;
    // Turns a negative size into the same area with its origin at the top left: x = 300, w = -100
    // becomes x = 200, w = 100.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return QRect(x, y, w, h);
}

// The point must already be in the application's own coordinates, as CoordinateMapping::toTheirs
// gives them.
std::optional<AccessibleRef> AtspiClient::childAtPoint(const AccessibleRef& element, const QPoint& point) {
    QDBusMessage ask = methodCall(element, ATSPI_DBUS_INTERFACE_COMPONENT, "GetAccessibleAtPoint");
    ask << point.x() << point.y() << uint(ATSPI_COORD_TYPE_SCREEN);
    auto reply = callOnBus(ask);
    if (!reply || reply->signature() != QLatin1String("(so)"))
        return std::nullopt;
    return refFromVariant(reply->arguments().value(0));
}

std::optional<double> AtspiClient::value(const AccessibleRef& element, const char* name) {
    auto v = property(element, ATSPI_DBUS_INTERFACE_VALUE, name);
    if (!v || v->metaType().id() != QMetaType::Double)
        return std::nullopt;
    return v->toDouble();
}

} // namespace vesk::atspi
