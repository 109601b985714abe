#pragma once

#include "support/tickets/TicketOpenRequest.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace vesk {

class FeedbackVM;
class TicketAPI;
class TicketPushSvc;

// What the feedback panel does between its widgets and the ticket service: which mode it
// is in (the list, or the conversation of one ticket), whether the new-feedback sheet is
// up, and the reloads of the list, among them the one that opens the ticket of a clicked
// reply notification once a fresh list shows that the ticket is this installation's.
//
// A reload is restarted whenever the push service's open request changes to another one
// (or to none). Each run carries a generation; a run that has been overtaken, or whose
// request is no longer the pending one, changes nothing when its answer comes, not even
// the loading flag, which then belongs to the newer run. The panel's widgets only draw
// this state and call in on presses.
//
// GUI thread only.
class FeedbackListController : public QObject {
    Q_OBJECT
public:
    // `vm` is the panel's list model; all three must outlive the controller.
    FeedbackListController(FeedbackVM& vm, TicketAPI& api, TicketPushSvc& push, QObject* parent = nullptr);

    bool showNewTicket() const { return m_showNewTicket; }
    // Absent: the list; present: the conversation of that ticket.
    const std::optional<QString>& selectedTicketUuid() const { return m_selectedTicketUuid; }
    // New at every opening, so that the same ticket opened again is a new conversation.
    QUuid detailRequestID() const { return m_detailRequestID; }
    bool hasLoadedList() const { return m_hasLoadedList; }

    // The panel came on screen: the push service prepares once, and the first reload runs.
    // Later calls do nothing.
    void panelShown();

    // A row was pressed.
    void openTicket(const QString& uuid);
    // The back button: the list again, as it was (no reload).
    void goBack();
    // The compose buttons set it; the sheet clears it when it closes itself.
    void setShowNewTicket(bool value);

    // One run of the list reload for the pending open request (if any).
    void reloadList();

signals:
    void showNewTicketChanged();
    // selectedTicketUuid or detailRequestID changed.
    void selectionChanged();

private:
    void onOpenRequestChanged();
    bool stillCurrent(const std::optional<TicketOpenRequest>& start) const;
    void select(const std::optional<QString>& uuid);

    FeedbackVM& m_vm;
    TicketAPI& m_api;
    TicketPushSvc& m_push;

    bool m_shown = false;
    bool m_showNewTicket = false;
    std::optional<QString> m_selectedTicketUuid;
    QUuid m_detailRequestID = QUuid::createUuid();
    bool m_hasLoadedList = false;

    std::optional<QUuid> m_requestKey; // the open request's id the current run was started for
    std::uint64_t m_generation = 0;
};

} // namespace vesk
