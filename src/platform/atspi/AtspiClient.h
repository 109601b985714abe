#pragma once

#include <QDBusConnection>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class QDBusMessage;

namespace vesk::atspi {

// One element of another application's accessibility tree: the bus name of the application
// and the object path of the element. Two references name the same element exactly when
// both parts are equal.
struct AccessibleRef {
    QString service;
    QString path;

    bool isNull() const;
    QString identity() const { return service + path; }
    bool operator==(const AccessibleRef&) const = default;
};

// When a search has to give up. Every call of the client waits at most until then (and at
// most its own per-call time-out), so an application that stops answering costs a search
// its deadline, never more.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    explicit Deadline(std::chrono::milliseconds budget) : m_end(Clock::now() + budget) {}
    bool passed() const { return Clock::now() >= m_end; }
    std::chrono::milliseconds remaining() const;

private:
    Clock::time_point m_end;
};

// A client of the AT-SPI 2 accessibility bus over QtDBus.
//
// libatspi itself attaches its bus connections to GLib's default main context, which in a
// Qt application is run by the GUI thread: its message filters and caches would then run
// there while a search runs on the worker thread, with nothing guarding them. QtDBus keeps
// no state of ours and allows blocking calls from any thread, each with its own time-out,
// so the searches speak the protocol directly (the constants come from libatspi's header).
//
// Use one client on one thread. Every call answers nothing when the element is gone, the
// application does not answer within the time-out, the deadline has passed or the reply
// does not have the protocol's shape.
class AtspiClient {
public:
    // `session`: the session bus where the accessibility bus is announced (org.a11y.Bus).
    explicit AtspiClient(QDBusConnection session, std::chrono::milliseconds callTimeout = std::chrono::milliseconds(200));
    ~AtspiClient();
    AtspiClient(const AtspiClient&) = delete;
    AtspiClient& operator=(const AtspiClient&) = delete;

    // Whether accessibility is switched on (org.a11y.Status.IsEnabled) and the accessibility
    // bus answers; connects to that bus on the first success. Never switches anything on.
    // A yes is kept for a second, so that searches in quick succession ask once.
    bool isTrusted();
    // The answer of the last check that got one (a check cut short by the deadline has none).
    std::optional<bool> lastTrust() const { return m_lastTrust; }

    // Every call until the next setDeadline stops at `deadline`.
    void setDeadline(const Deadline& deadline) { m_deadline = deadline; }
    // Whether a call gave up because the deadline had passed.
    bool deadlineHit() const { return m_deadlineHit; }

    // The applications registered on the accessibility bus (their root elements).
    std::vector<AccessibleRef> applications();
    // The process that owns a bus name; kept once known, since it never changes.
    std::optional<std::int64_t> processId(const QString& service);

    std::optional<std::uint32_t> role(const AccessibleRef& element);
    std::optional<std::uint64_t> states(const AccessibleRef& element);
    std::optional<QString> name(const AccessibleRef& element);
    std::vector<AccessibleRef> children(const AccessibleRef& element);
    std::optional<AccessibleRef> parent(const AccessibleRef& element);
    // In the application's screen coordinates; nothing for sizes no screen could hold.
    std::optional<QRect> extents(const AccessibleRef& element);
    // The child of `element` at a point of the application's screen coordinates.
    std::optional<AccessibleRef> childAtPoint(const AccessibleRef& element, const QPoint& point);
    // The Value interface: "CurrentValue", "MinimumValue" or "MaximumValue".
    std::optional<double> value(const AccessibleRef& element, const char* property);
    // The Component interface's GrabFocus; true when the application said it took it.
    bool grabFocus(const AccessibleRef& element);

private:
    std::optional<QDBusConnection> bus();
    // False (and the deadline marked as hit) once no time is left for another call.
    bool mayCall();
    std::optional<QDBusMessage> callOnBus(const QDBusMessage& message);
    std::optional<QVariant> property(const AccessibleRef& element, const char* interface, const char* name);
    int callTimeoutMs();
    void dropBus();

    QDBusConnection m_session;
    std::chrono::milliseconds m_callTimeout;
    std::optional<Deadline> m_deadline;
    bool m_deadlineHit = false;
    QString m_busName;
    bool m_connected = false;
    std::optional<std::chrono::steady_clock::time_point> m_trustedAt;
    std::optional<bool> m_lastTrust;
    std::map<QString, std::int64_t> m_pids;
};

} // namespace vesk::atspi
