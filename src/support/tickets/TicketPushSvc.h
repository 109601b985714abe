#pragma once

#include "support/tickets/TicketOpenRequest.h"
#include "support/tickets/TicketRecords.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class Defaults;
class DesktopNotifier;
class FeedbackTabOpener;
class TicketAPI;
class Timer;
class TimerFactory;

// Tells the user when support has answered one of their feedback tickets, and turns a click
// on that notification into an open request for the feedback panel.
//
// There is no push channel to this desktop: the service looks for replies by listing this
// installation's tickets now and then and comparing each ticket's modification time with
// the one it saw last ("reply marks", kept in the defaults so that a restart neither
// repeats nor loses a notification). A ticket whose time changed and whose status is
// "replied" gets one desktop notification; a ticket seen for the first time is only marked.
//
// Polling starts when the feedback feature is in use (reply marks exist at launch, or a
// ticket was listed, filed or commented on), a settings window can show the feedback tab,
// and the desktop has a notification server. First poll a minute after the start, then
// every 10 minutes; each failed poll doubles the wait up to 2 hours, a success returns to
// 10 minutes; every wait varies by up to 10 % so that installations do not poll in step.
// Nothing of this ever fails filing or reading feedback: failures are logged and ignored.
//
// GUI thread only.
class TicketPushSvc : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<vesk::TicketOpenRequest> openRequest READ openRequest NOTIFY openRequestChanged)
public:
    static constexpr const char* kMarksKey = "vesk.ticketReplyMarks";
    static constexpr std::size_t kMaxMarks = 200;
    static constexpr std::chrono::seconds kFirstPollDelay{60};
    static constexpr std::chrono::minutes kPollInterval{10};
    static constexpr std::chrono::minutes kMaxPollInterval{120};
    static constexpr double kJitter = 0.1;
    static constexpr qsizetype kMaxBodyLength = 120;

    struct Dependencies {
        TicketAPI& api;
        Defaults& defaults;
        TimerFactory& timers;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Uniform in [0, 1): the jitter of the poll waits.
        std::function<double()> random = {};
    };

    explicit TicketPushSvc(Dependencies dependencies, QObject* parent = nullptr);
    ~TicketPushSvc() override;

    // The application's instance: the shared ticket client and defaults, the session bus.
    // Made on first use (GUI thread) and kept until the process ends.
    static TicketPushSvc& shared();

    std::optional<TicketOpenRequest> openRequest() const { return m_openRequest; }
    std::optional<QString> lastTicketUUID() const { return m_lastTicketUUID; }

    // The settings window's opener, or null when it goes. Not owned; it must stay valid until
    // it is replaced or cleared.
    void setFeedbackTabOpener(FeedbackTabOpener* opener);

    // Asks the notification server what it can show. Without a server, replies are not
    // looked for in this run. A call while one is under way does nothing.
    void prepare();

    // A ticket of this installation was listed, filed or commented on: remembers it and
    // makes sure replies are looked for. A uuid that does not normalise changes nothing.
    void registerForTicket(const QString& ticketUUID);

    // The feedback panel has dealt with the request of this id; a later request stays.
    void clearOpenRequest(const QUuid& id);

    // The request's ticket when it is in `tickets` (this installation's list), else absent.
    static std::optional<QString> listedTicketUUID(const TicketOpenRequest& request, const std::vector<TicketItem>& tickets);

    // The open request a notification's payload asks for: "action" "ticket_replied", "app"
    // "Vesk" and a "ticket_uuid" that normalises; absent otherwise.
    static std::optional<TicketOpenRequest> handleNotificationPayload(const QVariantMap& payload);

    // Publishes the request and shows the feedback tab.
    void openTicket(const TicketOpenRequest& request);

    // The notification text of a ticket title: one line of at most kMaxBodyLength
    // characters, markup escaped when the server would interpret it.
    static QString notificationBody(const QString& title, bool serverRendersMarkup);

signals:
    void openRequestChanged();

private:
    struct ReplyMark {
        QString uuid;
        QString mtime;
        QString status;
    };
    enum class Server { unknown, present, absent };

    void startPollingIfWanted();
    void stopPolling();
    void scheduleNextPoll(std::chrono::nanoseconds base);
    void poll();
    void noteTickets(const std::vector<TicketItem>& tickets);
    void notifyReply(const QString& ticketUUID, const QString& title);
    void onAction(uint id, const QString& actionKey);
    void forget(uint notificationId);

    std::vector<ReplyMark> loadMarks() const;
    void saveMarks(const std::vector<ReplyMark>& marks);

    TicketAPI& m_api;
    Defaults& m_defaults;
    std::function<double()> m_random;
    DesktopNotifier* m_notifier; // child
    std::unique_ptr<Timer> m_pollTimer;
    FeedbackTabOpener* m_opener = nullptr;

    std::optional<TicketOpenRequest> m_openRequest;
    std::optional<QString> m_lastTicketUUID;

    Server m_server = Server::unknown;
    bool m_serverRendersMarkup = false;
    bool m_preparing = false;
    bool m_wanted = false;  // the feedback feature is in use
    bool m_polling = false; // the poll cycle runs (a wait or a poll in flight)
    bool m_pollInFlight = false;
    int m_failedPolls = 0;

    // Our notifications on screen: the notification of each ticket (so a new reply replaces
    // it) and the payload of each notification (what a click on it opens).
    QHash<QString, uint> m_notificationOfTicket;
    QHash<uint, QVariantMap> m_payloads;
};

} // namespace vesk
