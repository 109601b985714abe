/*
 * Polls the ticket list on a timer and asks for a desktop notification when a known ticket's time
 * has changed and its status is "replied". Polling starts only once a tab opener is set, a ticket
 * is wanted and a notification server has answered. Each list is compared with marks kept in the
 * defaults, which are then rewritten for the next comparison. A click leads from the
 * notification's id to its payload, which is checked and becomes the open request. That request is
 * published before the tab is shown and stays until it is cleared by its id or replaced by a later
 * click.
 */
#include "support/tickets/TicketPushSvc.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "platform/dbus/DesktopNotifier.h"
#include "support/tickets/FeedbackTabOpener.h"
#include "support/tickets/TicketAPI.h"
#include "support/tickets/TicketUUID.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <set>

namespace vesk {

namespace {

// In the desktop notification specification this key stands for a click on the notification
// itself.
const QString kDefaultAction = QStringLiteral("default");
const QString kReplied = QStringLiteral("replied");

// What a mark keeps of a service text. Marks are only compared for equality, and a text
// longer than this (a service that sends megabytes) is kept as its digest, so that 200 marks
// stay small in the defaults file whatever the service sends.
constexpr qsizetype kMaxMarkTextLength = 64;

QString markText(const QString& text) {
    if (text.size() <= kMaxMarkTextLength)
        return text;
    return QStringLiteral("sha256:")
           + QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

TicketPushSvc::TicketPushSvc(Dependencies d, QObject* parent)
    : QObject(parent), m_api(d.api), m_defaults(d.defaults), m_random(std::move(d.random)),
      m_notifier(new DesktopNotifier(d.bus, this)) {
    // The source is replaceable so that the jitter of the poll times can be made predictable.
    if (!m_random)
        m_random = [] { return QRandomGenerator::global()->generateDouble(); };
    // Only created here. startPollingIfWanted() starts it, once its conditions hold.
    m_pollTimer = d.timers.createTimer(this, [this] { poll(); });
    connect(m_notifier, &DesktopNotifier::actionInvoked, this, &TicketPushSvc::onAction);
    // A closed notification can no longer be clicked or replaced, so its entries in both maps go
    // with it.
    connect(m_notifier, &DesktopNotifier::notificationClosed, this,
            [this](uint id, DesktopNotifier::CloseReason) { forget(id); });
    // Marks from an earlier run: the user has tickets whose replies are still to come.
    m_wanted = !loadMarks().empty();
}

TicketPushSvc::~TicketPushSvc() = default;

TicketPushSvc& TicketPushSvc::shared() {
    // Never destroyed: it holds a bus connection, which must not outlive the application
    // object, and static destruction runs after it.
    static TicketPushSvc* instance =
        new TicketPushSvc(Dependencies{TicketAPI::shared(), Defaults::shared(), SystemClock::shared()});
    return *instance;
}

void TicketPushSvc::setFeedbackTabOpener(FeedbackTabOpener* opener) {
    m_opener = opener;
    // Without an opener a click would have nowhere to lead, so there is no point in looking for
    // replies.
    if (m_opener)
        startPollingIfWanted();
    else
        stopPolling();
}

void TicketPushSvc::prepare() {
    // Once the session has shown it has no server, it keeps it that way for this run.
    if (m_preparing || m_server == Server::absent)
        return;
    // Keeps calls made while the question is under way from asking it again.
    m_preparing = true;
    m_notifier->capabilities([this](Result<QStringList> capabilities) {
        m_preparing = false;
        if (!capabilities) {
            m_server = Server::absent;
            stopPolling();
            AppLogger::log(QStringLiteral("[TicketPush] No notification server; feedback submission remains available"),
                           LogLevel::info);
            return;
        }
        // Set before startPollingIfWanted(), which would otherwise still see an unknown server and
        // call prepare() again.
        m_server = Server::present;
        m_serverRendersMarkup = capabilities->contains(QStringLiteral("body-markup"));
        startPollingIfWanted();
    });
}

void TicketPushSvc::registerForTicket(const QString& ticketUUID) {
    const auto uuid = normalizedTicketUUID(ticketUUID);
    if (!uuid)
        return;
    // No mark is written here. The ticket gets its first one when a poll lists it, and only
    // changes after that can be announced.
    m_lastTicketUUID = *uuid;
    m_wanted = true;
    startPollingIfWanted();
}

void TicketPushSvc::clearOpenRequest(const QUuid& id) {
    // Comparing the request's own id, not the ticket, keeps a caller that finishes an older
    // request from clearing a newer click, even one on the same ticket.
    if (!m_openRequest || m_openRequest->id != id)
        return;
    m_openRequest.reset();
    emit openRequestChanged();
}

std::optional<QString> TicketPushSvc::listedTicketUUID(const TicketOpenRequest& request, const std::vector<TicketItem>& tickets) {
    // The request's uuid is already normalised, while the service's spelling may differ, so each
    // listed one is normalised before the comparison.
    for (const TicketItem& item : tickets)
        if (const auto uuid = normalizedTicketUUID(item.uuid); uuid && *uuid == request.uuid)
            return uuid;
    return std::nullopt;
}

std::optional<TicketOpenRequest> TicketPushSvc::handleNotificationPayload(const QVariantMap& payload) {
    const auto text = [&](const char* key) -> std::optional<QString> {
        const QVariant value = payload.value(QString::fromLatin1(key));
        // The exact type is required: a number or a byte array that QVariant could convert to text
        // counts as absent.
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    // An absent optional is unequal to any string, so a payload without one of these keys is
    // refused here too.
    if (text("action") != QStringLiteral("ticket_replied") || text("app") != QStringLiteral("Vesk"))
        return std::nullopt;
    const auto ticket = text("ticket_uuid");
    const auto uuid = ticket ? normalizedTicketUUID(*ticket) : std::nullopt;
    if (!uuid)
        return std::nullopt;
    return TicketOpenRequest{QUuid::createUuid(), *uuid};
}

void TicketPushSvc::openTicket(const TicketOpenRequest& request) {
    if (!m_opener) {
        AppLogger::log(QStringLiteral("[TicketPush] No settings window to open; saved feedback is unaffected"), LogLevel::info);
        return;
    }
    // Stored and announced before the tab is shown, so the request is already there when the panel
    // appears. With no opener the function has returned and an earlier request stays as it was.
    m_openRequest = request;
    emit openRequestChanged();
    m_opener->showFeedbackTab();
}

QString TicketPushSvc::notificationBody(const QString& title, bool serverRendersMarkup) {
    // One line: the title is the user's text and may hold anything.
    QString text = title.simplified();
    if (text.size() > kMaxBodyLength) {
        // One unit is left for the "…", so the cut text does not exceed the limit. With a limit of
        // 10, an 11-unit title keeps 9 units, or 8 if the ninth is the first half of a surrogate
        // pair. Escaping comes after the cut so that no entity is split, and may make the result
        // longer than the limit.
        qsizetype cut = kMaxBodyLength - 1;
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text = text.left(cut) + QChar(0x2026);
    }
    // A server that renders markup would take tags in the title for its own.
    return serverRendersMarkup ? text.toHtmlEscaped() : text;
}

void TicketPushSvc::startPollingIfWanted() {
    // The test of m_polling makes repeated calls harmless: registering another ticket does not
    // restart the timer or reset the count of failures.
    if (!m_wanted || !m_opener || m_polling || m_server == Server::absent)
        return;
    if (m_server == Server::unknown) {
        prepare(); // comes back here once the server has answered
        return;
    }
    m_polling = true;
    m_failedPolls = 0;
    scheduleNextPoll(kFirstPollDelay);
}

void TicketPushSvc::stopPolling() {
    // A request already under way is not cancelled. Its answer still updates the marks, but finds
    // this flag false and sets no further poll.
    m_polling = false;
    m_pollTimer->stop();
}

void TicketPushSvc::scheduleNextPoll(std::chrono::nanoseconds base) {
    // Maps a random value from 0 to 1 onto a factor from 1 - kJitter to 1 + kJitter; 0.5 leaves
    // the base unchanged. The clamp holds a replaced random source to that range.
    const double factor = 1.0 + kJitter * (2.0 * std::clamp(m_random(), 0.0, 1.0) - 1.0);
    m_pollTimer->start(std::chrono::nanoseconds(std::llround(static_cast<double>(base.count()) * factor)));
}

void TicketPushSvc::poll() {
    // Returning without a new timer does not end the polling: the answer still under way sets the
    // next one. This happens when polling is stopped and started again during a request.
    if (!m_polling || m_pollInFlight)
        return;
    m_pollInFlight = true;
    // With `this` as context the continuation runs on this object's thread, so the flags and maps
    // need no lock, and it does not run once the object is gone.
    m_api.listTickets().then(this, [this](const TicketResult<TicketListResponse>& result) {
        m_pollInFlight = false;
        if (result) {
            m_failedPolls = 0;
            noteTickets(result->results);
        } else {
            ++m_failedPolls;
            AppLogger::log(QStringLiteral("[TicketPush] Could not check for replies; saved feedback is unaffected"),
                           LogLevel::warning);
        }
        if (!m_polling)
            return;
        // 10, 20, 40, 80, then 120 minutes.
        auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kPollInterval) * (1LL << std::min(m_failedPolls, 4));
        // The shift stops at 4, so a long run of failures cannot overflow it. Four failures give
        // 10 × 16 = 160 minutes, which is cut here to 120. The jitter is applied after the cut, so
        // the real wait may be somewhat longer than the maximum.
        scheduleNextPoll(std::min<std::chrono::nanoseconds>(wait, kMaxPollInterval));
    });
}

void TicketPushSvc::noteTickets(const std::vector<TicketItem>& tickets) {
    const std::vector<ReplyMark> old = loadMarks();
    std::vector<ReplyMark> marks;
    std::set<QString> listed;
    for (const TicketItem& item : tickets) {
        const auto uuid = normalizedTicketUUID(item.uuid);
        // Entries without a usable uuid are skipped, and of several entries for one ticket the
        // first counts.
        if (!uuid || !listed.insert(*uuid).second)
            continue;
        ReplyMark mark{*uuid, markText(item.mtime), markText(item.status)};
        // A ticket without an earlier mark is not announced, even if it is already replied to: the
        // first sighting only sets the point of comparison. The status kept in the mark plays no
        // part, so a second reply to a ticket that was already "replied" is announced as well.
        const auto earlier = std::find_if(old.begin(), old.end(), [&](const ReplyMark& m) { return m.uuid == *uuid; });
        // Any change of the time counts, backwards included: the service's clock is its own.
        if (earlier != old.end() && earlier->mtime != mark.mtime && item.status == kReplied)
            notifyReply(*uuid, item.title);
        // Tickets beyond the cap are still compared above but get no mark. With a cap of 200, 3
        // listed tickets and 200 old marks, one of them for a listed ticket, the result is the 3
        // new marks and the first 197 of the other 199.
        if (marks.size() < kMaxMarks)
            marks.push_back(std::move(mark));
    }
    // Tickets this list left out keep their marks behind the listed ones, so the least
    // recently seen go first.
    for (const ReplyMark& mark : old)
        if (marks.size() < kMaxMarks && !listed.contains(mark.uuid))
            marks.push_back(mark);
    // Saved without waiting for the notifications' outcome, so a reply whose notification could
    // not be shown is not announced again by the next poll.
    saveMarks(marks);
}

void TicketPushSvc::notifyReply(const QString& ticketUUID, const QString& title) {
    DesktopNotification notification;
    notification.summary = localized("Reply to your feedback");
    notification.body = notificationBody(title, m_serverRendersMarkup);
    notification.icon = QStringLiteral("vesk");
    notification.actions = {{kDefaultAction, localized("Open")}};
    // A later reply to the same ticket takes the place of its earlier notification. The id 0 asks
    // the server for a new one.
    notification.replacesId = m_notificationOfTicket.value(ticketUUID, 0);
    const QVariantMap payload{{QStringLiteral("action"), QStringLiteral("ticket_replied")},
                              {QStringLiteral("app"), QStringLiteral("Vesk")},
                              {QStringLiteral("ticket_uuid"), ticketUUID}};
    // The server assigns the id, so both maps can be filled only when it answers.
    m_notifier->notify(notification, [this, ticketUUID, payload](Result<uint> id) {
        if (!id) {
            AppLogger::log(QStringLiteral("[TicketPush] Could not show a reply notification; saved feedback is unaffected"),
                           LogLevel::warning);
            return;
        }
        // The server may answer with another id than the one to be replaced. The old id's payload
        // is then dropped, as the ticket no longer points to it.
        if (const auto earlier = m_notificationOfTicket.constFind(ticketUUID);
            earlier != m_notificationOfTicket.constEnd() && *earlier != *id)
            m_payloads.remove(*earlier);
        m_notificationOfTicket.insert(ticketUUID, *id);
        m_payloads.insert(*id, payload);
    });
}

void TicketPushSvc::onAction(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction)
        return;
    // Ids without a stored payload are ignored, such as those of notifications already closed.
    const auto payload = m_payloads.constFind(id);
    if (payload == m_payloads.constEnd())
        return;
    if (const auto request = handleNotificationPayload(*payload))
        openTicket(*request);
}

void TicketPushSvc::forget(uint notificationId) {
    m_payloads.remove(notificationId);
    // The map is keyed by ticket, so the id has to be searched for among the values; erase()
    // returns the next entry, which keeps the loop valid. The ticket's next reply then opens a new
    // notification.
    for (auto it = m_notificationOfTicket.begin(); it != m_notificationOfTicket.end();) {
        if (*it == notificationId)
            it = m_notificationOfTicket.erase(it);
        else
            ++it;
    }
}

// Stored as a JSON array of [uuid, mtime, status], the most recently seen first.
std::vector<TicketPushSvc::ReplyMark> TicketPushSvc::loadMarks() const {
    std::vector<ReplyMark> marks;
    const auto text = m_defaults.string(QString::fromLatin1(kMarksKey));
    if (!text)
        return marks;
    // Text that is not JSON gives an empty array and so no marks. A malformed entry costs only
    // itself, not the rest.
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    for (const QJsonValue& entry : document.array()) {
        const QJsonArray fields = entry.toArray();
        if (fields.size() != 3 || !fields[0].isString() || !fields[1].isString() || !fields[2].isString())
            continue;
        const auto uuid = normalizedTicketUUID(fields[0].toString());
        if (!uuid)
            continue;
        marks.push_back({*uuid, markText(fields[1].toString()), markText(fields[2].toString())});
        // The list is stored with the most recently seen first, so stopping at the cap drops the
        // oldest.
        if (marks.size() == kMaxMarks)
            break;
    }
    return marks;
}

void TicketPushSvc::saveMarks(const std::vector<ReplyMark>& marks) {
    QJsonArray array;
    for (const ReplyMark& mark : marks)
        array.append(QJsonArray{mark.uuid, mark.mtime, mark.status});
    m_defaults.set(QString::fromLatin1(kMarksKey), QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

} // namespace vesk

#include "moc_TicketPushSvc.cpp"
