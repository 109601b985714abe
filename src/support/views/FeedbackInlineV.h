#pragma once

// Complete types: the accessors below hand out the pointers these QPointers hold.
#include "support/views/FeedbackNewV.h"
#include "support/views/InlineMsgBanner.h"
#include "support/views/TicketOpenedDetailV.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QStackedLayout;
class QStackedWidget;

namespace vesk {

class FeedbackListController;
class FeedbackVM;
class HoverPlainStyle;
class HoverProminentStyle;
class TicketAPI;
class TicketListModel;
class TicketListView;
class TicketPushSvc;
class TimerFactory;

// The feedback panel: this installation's tickets, the conversation of one of them in
// place of the list, the new-feedback sheet, list-loading failures in a banner at its
// bottom edge, and the ticket of a clicked reply notification opened once a fresh list
// shows it is this installation's. Everything it holds starts afresh with each panel: the
// host builds a new one at every showing.
//
// When the build names no ticket service the panel says feedback is not available and
// sends nothing.
class FeedbackInlineV : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        TicketAPI& api;
        TicketPushSvc& push;
        TimerFactory& timers;
    };

    // The application's ticket client, push service and clock.
    explicit FeedbackInlineV(QWidget* parent = nullptr);
    explicit FeedbackInlineV(Dependencies dependencies, QWidget* parent = nullptr);
    ~FeedbackInlineV() override;

    QSize sizeHint() const override;

    FeedbackVM& vm() const { return *m_vm; }
    FeedbackListController& controller() const { return *m_controller; }

    // What a test (or accessibility) reaches.
    HoverPlainStyle* composeButton() const { return m_compose; }
    HoverPlainStyle* backButton() const { return m_back; }
    HoverProminentStyle* emptyStateButton() const { return m_emptyButton; }
    TicketListView* listView() const { return m_list; }
    TicketListModel* listModel() const { return m_model; }
    FeedbackNewV* sheet() const { return m_sheet; }
    TicketOpenedDetailV* detail() const { return m_detail; }
    InlineMsgBanner* banner() const { return m_banner; }
    enum class Body { notAvailable, spinner, rows, empty, conversation };
    Body body() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void build(bool available);
    void updateListBody();
    void updateMode();
    void updateSheet();
    void updateBanner();

    TicketAPI& m_api;
    TicketPushSvc& m_push;
    TimerFactory& m_timers;
    bool m_available;
    FeedbackVM* m_vm;
    FeedbackListController* m_controller;

    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    HoverPlainStyle* m_compose = nullptr;
    HoverPlainStyle* m_back = nullptr;
    QStackedWidget* m_modes = nullptr;
    QWidget* m_listPage = nullptr;
    QStackedLayout* m_listBody = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QWidget* m_notAvailable = nullptr;
    HoverProminentStyle* m_emptyButton = nullptr;
    TicketListView* m_list = nullptr;
    TicketListModel* m_model = nullptr;
    QWidget* m_detailHolder = nullptr;
    QPointer<TicketOpenedDetailV> m_detail;
    QPointer<FeedbackNewV> m_sheet;
    QPointer<InlineMsgBanner> m_banner;
    int m_ticketsRevision = 0;
    int m_shownTicketsRevision = -1;
};

} // namespace vesk
