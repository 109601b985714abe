/*
 * Reads the desktop's light or dark preference from the settings portal over D-Bus and signals its
 * changes. startRead() sends the question without blocking, and a read() soon afterwards collects
 * that answer instead of asking again. Replies and change signals go through the same conversion,
 * which gives nothing for a value of the wrong type.
 */
#include "platform/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace vesk {
namespace {

constexpr const char* kService = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// Read wraps the value in one variant more than ReadOne does; unwrap however many there are.
QVariant unwrap(QVariant value) {
    // The loop is bounded: a value nested deeper than four variants stays wrapped, and the type
    // check in preferenceFrom() then rejects it.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// A uint32 1 inside two variants gives dark, while the string "1" gives nullopt, because the type
// is checked before any conversion.
std::optional<DesktopColorScheme::Preference> preferenceFrom(const QVariant& wrapped) {
    const QVariant value = unwrap(wrapped);
    switch (value.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::LongLong: break;
    default: return std::nullopt; // not the number the setting is defined as
    }
    switch (value.toLongLong()) {
    case 1: return DesktopColorScheme::Preference::dark;
    case 2: return DesktopColorScheme::Preference::light;
    // 0 and unknown numbers are still an answer, unlike nullopt, which means none could be had.
    default: return DesktopColorScheme::Preference::noPreference;
    }
}

QDBusMessage request(const char* method) {
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                          QString::fromLatin1(kInterface), QString::fromLatin1(method));
    message << QString::fromLatin1(kNamespace) << QString::fromLatin1(kKey);
    return message;
}

QDBusMessage call(const QDBusConnection& bus, const char* method, int timeoutMs) {
    return bus.call(request(method), QDBus::Block, timeoutMs);
}

std::optional<DesktopColorScheme::Preference> preferenceFromReply(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return preferenceFrom(reply.arguments().constFirst());
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject* parent) : DesktopColorScheme(QDBusConnection::sessionBus(), parent) {}

DesktopColorScheme::DesktopColorScheme(const QDBusConnection& bus, QObject* parent) : QObject(parent), m_bus(bus) {
    // The subscription does not filter by setting, so onSettingChanged() receives changes of other
    // settings too and must sort them out.
    if (m_bus.isConnected())
        m_bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                      QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QDBusMessage)));
}

void DesktopColorScheme::startRead(int timeoutMs) {
    if (!m_bus.isConnected())
        return;
    m_started = m_bus.asyncCall(request("ReadOne"), timeoutMs);
    m_startedAt.start();
}

std::optional<DesktopColorScheme::Preference> DesktopColorScheme::read(int timeoutMs) const {
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage reply;
    // An answer requested longer ago than kFreshMs may be out of date, so it is dropped and the
    // portal asked anew.
    if (m_started && m_startedAt.elapsed() < kFreshMs) {
        // The answer to the question asked at start-up, or its failure once that call's
        // own time is up.
        QDBusPendingCall started = *m_started;
        // The early answer serves one read only; later reads ask the portal again.
        m_started.reset();
        // This wait is bounded by the timeout given to startRead(), not by timeoutMs.
        started.waitForFinished();
        reply = started.reply();
    } else {
        m_started.reset();
        reply = call(m_bus, "ReadOne", timeoutMs);
    }
    // Only a portal that lacks ReadOne gets a second call; one that timed out does not.
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1StringView("org.freedesktop.DBus.Error.UnknownMethod"))
        return preferenceFromReply(call(m_bus, "Read", timeoutMs));
    // Any other error, a timeout included, becomes nullopt here.
    return preferenceFromReply(reply);
}

void DesktopColorScheme::onSettingChanged(const QDBusMessage& message) {
    // Arguments: namespace, key, value.
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments[0].toString() != QLatin1StringView(kNamespace)
        || arguments[1].toString() != QLatin1StringView(kKey))
        return;
    // A value of an unexpected type emits nothing.
    if (const auto preference = preferenceFrom(arguments[2]))
        emit changed(*preference);
}

} // namespace vesk

#include "moc_DesktopColorScheme.cpp"
