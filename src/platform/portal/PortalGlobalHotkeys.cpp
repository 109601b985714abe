/*
 * Offers a set of shortcuts to the desktop portal over D-Bus and reports which of them the desktop
 * bound. setBindings() drops whatever ran before, then starts a chain in which each step waits for
 * the answer to the previous one: start() probes the interface, createSession() opens a session
 * and bind() offers the shortcuts. Presses come in separately through onActivated(), which checks
 * them against m_session and the binding's state. The generation number captured by each callback
 * ties its answer to the set of bindings it was asked for.
 */
#include "platform/portal/PortalGlobalHotkeys.h"

#include "foundation/AppLogger.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/PortalShortcut.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QUuid>

#include <array>
#include <set>

namespace vesk {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Id128 writes a UUID as 32 hex digits without braces or hyphens, which leaves only characters
// that a D-Bus object-path element may contain.
QString token() { return QStringLiteral("vesk_") + QUuid::createUuid().toString(QUuid::Id128); }

// Accepts a handle sent as an object path or as a plain string, because QVariant::toString()
// yields nothing for a QDBusObjectPath. A missing value becomes an empty string.
QString pathText(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

// The types are registered here, ahead of any call, because bind() sends a PortalShortcutList and
// QtDBus can marshal a custom type only after its registration.
PortalGlobalHotkeys::PortalGlobalHotkeys(QDBusConnection bus, QObject* parent) : GlobalHotkeys(parent), m_bus(std::move(bus)) {
    registerPortalShortcutTypes();
}

// A request still in flight is a child of this object and is destroyed with it, so its completion
// does not run.
PortalGlobalHotkeys::~PortalGlobalHotkeys() { closeSession(); }

// Modifiers come first in a fixed order and the key last: Ctrl+Alt+A gives "CTRL+ALT+a", whatever
// order the user pressed them in.
QString PortalGlobalHotkeys::triggerOf(QKeyCombination keys) {
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const int key = keys.key();
    QString name;
    // Qt's codes for digits and letters equal their character codes, so the key converts directly.
    // Function keys are counted from Key_F1: for F12 the difference is 11, plus 1 gives "F12".
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        name = QChar(key).toLower();
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        name = QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else {
        static const std::array<std::pair<int, const char*>, 18> kNames = {{
            {Qt::Key_Space, "space"},     {Qt::Key_Escape, "Escape"},       {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backspace, "BackSpace"}, {Qt::Key_Return, "Return"},   {Qt::Key_Enter, "KP_Enter"},
            {Qt::Key_Insert, "Insert"},   {Qt::Key_Delete, "Delete"},       {Qt::Key_Pause, "Pause"},
            {Qt::Key_Print, "Print"},     {Qt::Key_Home, "Home"},           {Qt::Key_End, "End"},
            {Qt::Key_Left, "Left"},       {Qt::Key_Up, "Up"},               {Qt::Key_Right, "Right"},
            {Qt::Key_Down, "Down"},       {Qt::Key_PageUp, "Page_Up"},      {Qt::Key_PageDown, "Page_Down"},
        }};
        for (const auto& [qtKey, text] : kNames)
            if (qtKey == key)
                name = QString::fromLatin1(text);
    }
    // Modifiers without a named key make no trigger, so they are dropped too, and bind() then
    // leaves out the preferred trigger.
    if (name.isEmpty())
        return {};
    parts << name;
    return parts.join(QLatin1Char('+'));
}

void PortalGlobalHotkeys::setBindings(const std::vector<HotkeyBinding>& bindings) {
    // Raised before anything else, because cancel() below still delivers a completion later from
    // the event loop. That completion carries the old number and is dropped; otherwise it would
    // mark the new bindings unavailable.
    ++m_generation;
    if (m_request)
        m_request->cancel();
    // Empties m_session, so a late Activated signal of the old session is no longer accepted.
    closeSession();
    clearStates();
    m_bindings = bindings;
    if (m_bindings.empty())
        return;
    markAll(State::pending);
    start();
}

void PortalGlobalHotkeys::markAll(State state) {
    for (const HotkeyBinding& binding : m_bindings)
        setState(binding.id, state);
}

// The reason is stored before the states change, so whoever reacts to a state can already read it.
void PortalGlobalHotkeys::becomeUnavailable(const QString& reason) {
    m_unavailable = reason;
    AppLogger::log(QStringLiteral("[GlobalHotkeys] ") + reason, LogLevel::warning);
    markAll(State::unavailable);
}

// Whether the portal has the interface at all: its "version" property answers only then.
void PortalGlobalHotkeys::start() {
    if (!m_bus.isConnected()) {
        becomeUnavailable(QStringLiteral("No session bus, so no desktop portal for global shortcuts."));
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 10000), this);
    // If setBindings() runs again while generation 1 waits for its reply, m_generation becomes 2
    // and the reply is ignored. The watcher is released before that test, so stale replies do not
    // pile up.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation = m_generation](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (generation != m_generation)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            becomeUnavailable(QStringLiteral("The desktop portal offers no global shortcuts (%1); bind the capture commands in "
                                             "the desktop's keyboard settings instead.")
                                  .arg(reply.error().name()));
            return;
        }
        // A portal that answers now replaces the reason left by an earlier failed attempt.
        m_unavailable.clear();
        createSession();
    });
}

void PortalGlobalHotkeys::createSession() {
    // One subscription serves all later sessions of this object, since onActivated() filters by
    // session handle. If connecting fails, the flag stays false and the next session tries again.
    if (!m_listening) {
        // Only the portal's own signals count: the service name pins the sender.
        m_listening = m_bus.connect(kService, kPath, QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                                    SLOT(onActivated(QDBusMessage)));
    }
    m_request = PortalRequest::start(
        m_bus,
        {.interface = QString::fromLatin1(kInterface), .method = QStringLiteral("CreateSession"), .arguments = {},
         .options = {{QStringLiteral("session_handle_token"), token()}}, .timeout = std::chrono::seconds(30)},
        this, [this, generation = m_generation](Result<PortalResponse> response) {
            if (generation != m_generation)
                return;
            if (!response || response->code != PortalResponse::kSuccess) {
                becomeUnavailable(QStringLiteral("The desktop portal did not open a global-shortcuts session (%1).")
                                      .arg(response ? QStringLiteral("response %1").arg(response->code) : response.error().description));
                return;
            }
            // Has to be stored before bind(), which passes the handle on to the portal.
            m_session = pathText(response->results.value(QStringLiteral("session_handle")));
            bind();
        });
}

void PortalGlobalHotkeys::bind() {
    PortalShortcutList shortcuts;
    for (const HotkeyBinding& binding : m_bindings) {
        QVariantMap properties{{QStringLiteral("description"), binding.id}};
        if (const QString trigger = triggerOf(binding.keys); !trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts << PortalShortcut{binding.id, properties};
    }
    // No time-out is given, so PortalCall's default of five minutes applies, against 30 seconds
    // for CreateSession.
    m_request = PortalRequest::start(
        m_bus,
        {.interface = QString::fromLatin1(kInterface), .method = QStringLiteral("BindShortcuts"),
         .arguments = {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(shortcuts), QString()},
         .options = {}},
        this, [this, generation = m_generation](Result<PortalResponse> response) {
            if (generation != m_generation)
                return;
            if (!response || response->code != PortalResponse::kSuccess) {
                becomeUnavailable(QStringLiteral("The desktop did not bind the global shortcuts (%1).")
                                      .arg(response ? QStringLiteral("response %1").arg(response->code) : response.error().description));
                return;
            }
            PortalShortcutList bound;
            const QVariant value = response->results.value(QStringLiteral("shortcuts"));
            // Without a list in the answer, `bound` stays empty and each binding ends up as taken.
            if (value.userType() == qMetaTypeId<QDBusArgument>())
                value.value<QDBusArgument>() >> bound;
            std::set<QString> ids;
            for (const PortalShortcut& shortcut : bound)
                ids.insert(shortcut.id);
            // Walks our own bindings rather than the answer, so each one leaves the pending state
            // and unknown ids are ignored. With A and B offered and only A returned, A becomes
            // bound and B taken.
            for (const HotkeyBinding& binding : m_bindings) {
                const bool isBound = ids.contains(binding.id);
                if (!isBound)
                    AppLogger::log(QStringLiteral("[GlobalHotkeys] The desktop did not bind %1").arg(binding.id), LogLevel::warning);
                setState(binding.id, isBound ? State::bound : State::taken);
            }
        });
}

// Sends Close without waiting for a reply and forgets the handle even when the bus is gone, so a
// second call does nothing.
void PortalGlobalHotkeys::closeSession() {
    if (m_session.isEmpty())
        return;
    if (m_bus.isConnected())
        m_bus.send(QDBusMessage::createMethodCall(kService, m_session, QStringLiteral("org.freedesktop.portal.Session"),
                                                  QStringLiteral("Close")));
    m_session.clear();
}

// Activated (o session_handle, s shortcut_id, t timestamp, a{sv} options).
void PortalGlobalHotkeys::onActivated(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2)
        return;
    const QString session = pathText(arguments[0]);
    const QString id = arguments[1].toString();
    // The empty test matters on its own: pathText() turns an unreadable handle into an empty
    // string, which would equal m_session while no session is open.
    if (m_session.isEmpty() || session != m_session || state(id) != State::bound)
        return;
    emit activated(id);
}

} // namespace vesk

#include "moc_PortalGlobalHotkeys.cpp"
