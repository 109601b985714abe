#include "support/tickets/FeedbackListController.h"

#include "foundation/AppLogger.h"
#include "support/tickets/FeedbackVM.h"
#include "support/tickets/TicketAPI.h"
#include "support/tickets/TicketPushSvc.h"

#include <QCoreApplication>
#include <QPointer>

namespace vesk {

FeedbackListController::FeedbackListController(FeedbackVM& vm, TicketAPI& api, TicketPushSvc& push, QObject* parent)
    : QObject(parent), m_vm(vm), m_api(api), m_push(push) {
    connect(&m_push, &TicketPushSvc::openRequestChanged, this, &FeedbackListController::onOpenRequestChanged);
}

void FeedbackListController::panelShown() {
    if (m_shown)
        return;
    m_shown = true;
    m_push.prepare();
    const std::optional<TicketOpenRequest> request = m_push.openRequest();
    m_requestKey = request ? std::optional<QUuid>(request->id) : std::nullopt;
    reloadList();
}

void FeedbackListController::onOpenRequestChanged() {
    if (!m_shown)
        return;
    const std::optional<TicketOpenRequest> request = m_push.openRequest();
    const std::optional<QUuid> key = request ? std::optional<QUuid>(request->id) : std::nullopt;
    if (key == m_requestKey)
        return;
    m_requestKey = key;
    // The run in progress (if any) is overtaken: its answer will find another generation.
    reloadList();
}

bool FeedbackListController::stillCurrent(const std::optional<TicketOpenRequest>& start) const {
    const std::optional<TicketOpenRequest> now = m_push.openRequest();
    if (!now || !start)
        return !now && !start;
    return now->id == start->id;
}

void FeedbackListController::reloadList() {
    const std::uint64_t generation = ++m_generation;
    const std::optional<TicketOpenRequest> start = m_push.openRequest();
    // A panel that shows its list already does not reload once a request has been dealt with.
    if (!start && m_hasLoadedList)
        return;
    m_vm.setIsLoading(true);
    // The answer resumes on the application object and finds out itself whether this panel is
    // still there: a continuation bound to an object that goes before the answer comes is a
    // failed assertion in Qt 6.4, not a dropped call.
    m_api.listTickets().then(QCoreApplication::instance(), [this, alive = QPointer<FeedbackListController>(this), generation,
                                                            start](const TicketResult<TicketListResponse>& result) {
        if (!alive)
            return;
        const bool cancelled = generation != m_generation;
        if (result) {
            if (!cancelled && result->res == QLatin1String("ok") && stillCurrent(start)) {
                m_vm.setTickets(result->results);
                m_hasLoadedList = true;
                m_vm.setIsLoading(false);
                if (start) {
                    if (TicketPushSvc::listedTicketUUID(*start, m_vm.tickets())) {
                        setShowNewTicket(false);
                        m_detailRequestID = QUuid::createUuid();
                        select(start->uuid);
                        m_push.clearOpenRequest(start->id);
                    } else {
                        // Someone else's ticket (or one deleted since): the user is told nothing.
                        m_push.clearOpenRequest(start->id);
                        AppLogger::log(QStringLiteral("[TicketPush] Ticket is absent from this installation's current list; opening refused"),
                                       LogLevel::warning);
                    }
                }
            }
        } else if (!cancelled && stillCurrent(start)) {
            // The request stays pending: the next panel shown tries again. A keyring that
            // refuses says what to do about it, as everywhere in the feedback views.
            m_vm.setErrorMsg(FeedbackVM::userMessage(result.error(), "Loading failed, please try again"));
            const QString line = start ? QStringLiteral("[TicketPush] Could not verify the ticket list; notification target not opened: ")
                                       : QStringLiteral("[Feedback] Could not load the ticket list: ");
            AppLogger::log(line + ticketFailureSummary(result.error()), LogLevel::warning);
        }
        if (stillCurrent(start))
            m_vm.setIsLoading(false);
    });
}

void FeedbackListController::openTicket(const QString& uuid) {
    m_detailRequestID = QUuid::createUuid();
    select(uuid);
}

void FeedbackListController::goBack() { select(std::nullopt); }

void FeedbackListController::select(const std::optional<QString>& uuid) {
    m_selectedTicketUuid = uuid;
    emit selectionChanged();
}

void FeedbackListController::setShowNewTicket(bool value) {
    if (m_showNewTicket == value)
        return;
    m_showNewTicket = value;
    emit showNewTicketChanged();
}

} // namespace vesk
