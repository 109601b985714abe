/*
 * Builds the feedback panel and keeps its widgets in step with two state holders, the list model
 * m_vm and the controller m_controller. Clicks do not change pages directly: they call the
 * controller, whose signals, like those of the model, lead to the update functions. These switch
 * between the list states and the conversation, and create or take down the sheet and the banner.
 * Whether the service is available is read once at construction and holds for the panel's whole
 * life.
 */
#include "support/views/FeedbackInlineV.h"

#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "support/tickets/FeedbackListController.h"
#include "support/tickets/FeedbackVM.h"
#include "support/tickets/TicketAPI.h"
#include "support/tickets/TicketPushSvc.h"
#include "support/views/FeedbackLook.h"
#include "support/views/FeedbackNewV.h"
#include "support/views/InlineMsgBanner.h"
#include "support/views/TicketList.h"
#include "support/views/TicketOpenedDetailV.h"
#include "ui/ControlSize.h"
#include "ui/HoverProminentStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk {

using namespace std::chrono_literals;

FeedbackInlineV::FeedbackInlineV(QWidget* parent)
    : FeedbackInlineV(Dependencies{TicketAPI::shared(), TicketPushSvc::shared(), SystemClock::shared()}, parent) {}

FeedbackInlineV::FeedbackInlineV(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_api(dependencies.api), m_push(dependencies.push), m_timers(dependencies.timers),
      m_available(m_api.isAvailable()), m_vm(new FeedbackVM(m_api, this)),
      m_controller(new FeedbackListController(*m_vm, m_api, m_push, this)) {
    // The order matters: build() connects buttons to m_controller, so model and controller must
    // exist by then, and the update functions use widgets, so they are connected and called only
    // after build().
    build(m_available);
    connect(m_vm, &FeedbackVM::isLoadingChanged, this, &FeedbackInlineV::updateListBody);
    connect(m_vm, &FeedbackVM::ticketsChanged, this, [this] {
        // Counting changes lets updateListBody() tell a new list from a mere change of the loading
        // state.
        ++m_ticketsRevision;
        updateListBody();
    });
    connect(m_vm, &FeedbackVM::errorMsgChanged, this, &FeedbackInlineV::updateBanner);
    connect(m_controller, &FeedbackListController::selectionChanged, this, &FeedbackInlineV::updateMode);
    connect(m_controller, &FeedbackListController::showNewTicketChanged, this, &FeedbackInlineV::updateSheet);
    updateListBody();
    updateMode();
}

FeedbackInlineV::~FeedbackInlineV() {
    // The rows read the model's list, which goes first.
    m_model->setTickets(nullptr);
    // The sheet is a window of its own; it goes with the panel.
    if (m_sheet)
        delete m_sheet.data();
}

QSize FeedbackInlineV::sizeHint() const { return {520, 460}; }

// Creates the fixed widgets once; later code only switches pages and visibility. Two stacks are
// nested: m_modes chooses between the list page and the conversation, and inside the list page
// m_listBody chooses between spinner, rows, empty state and the not-available text.
void FeedbackInlineV::build(bool available) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: the title and compose button over the list, the back button over a conversation.
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 10, 12, 10);
    const QColor accent = feedback_look::accent(palette());
    m_title = new QLabel(localized("Feedback"), m_header);
    m_title->setFont(feedback_look::sizedFont(this->font(), 13, QFont::DemiBold));
    m_back = new HoverPlainStyle(localized("Feedback"), m_header);
    m_back->setFont(feedback_look::sizedFont(this->font(), 13, QFont::Medium));
    m_back->setIconSize(QSize(12, 12));
    m_back->setIcon(feedback_look::symbolIcon(QStringLiteral("chevron.left"), 12, accent));
    QPalette backPalette = m_back->palette();
    backPalette.setColor(QPalette::ButtonText, accent);
    m_back->setPalette(backPalette);
    connect(m_back, &QAbstractButton::clicked, m_controller, &FeedbackListController::goBack);
    m_compose = new HoverPlainStyle(QString(), m_header);
    m_compose->setIconSize(QSize(14, 14));
    m_compose->setIcon(feedback_look::symbolIcon(QStringLiteral("square.and.pencil"), 14, accent));
    m_compose->setToolTip(localized("New Feedback"));
    m_compose->setAccessibleName(localized("New Feedback"));
    connect(m_compose, &QAbstractButton::clicked, this, [this] { m_controller->setShowNewTicket(true); });
    // Title and back button sit side by side in the layout, but updateMode() shows just one of
    // them at a time, so they appear to share one place.
    header->addWidget(m_title);
    header->addWidget(m_back);
    header->addStretch(1);
    header->addWidget(m_compose);
    root->addWidget(m_header);

    m_modes = new QStackedWidget(this);
    root->addWidget(m_modes, 1);

    m_listPage = new QWidget(m_modes);
    m_listBody = new QStackedLayout(m_listPage);
    m_spinner = makeCenteredSpinner(m_listPage);
    m_listBody->addWidget(m_spinner);
    m_list = new TicketListView(m_listPage);
    m_model = new TicketListModel(m_list);
    m_list->setModel(m_model);
    connect(m_list, &TicketListView::openRequested, m_controller, &FeedbackListController::openTicket);
    m_listBody->addWidget(m_list);

    m_empty = new QWidget(m_listPage);
    auto* empty = new QVBoxLayout(m_empty);
    empty->setSpacing(12);
    empty->addStretch(1);
    auto* emptySymbol = new QLabel(m_empty);
    emptySymbol->setPixmap(feedback_look::symbol(QStringLiteral("bubble.left.and.bubble.right"), 32,
                                                 feedback_look::withOpacity(feedback_look::secondary(palette()), 0.5), devicePixelRatioF()));
    empty->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(localized("No feedback yet"), m_empty);
    emptyText->setFont(feedback_look::sizedFont(this->font(), 13));
    QPalette secondaryPalette = emptyText->palette();
    secondaryPalette.setColor(QPalette::WindowText, feedback_look::secondary(palette()));
    emptyText->setPalette(secondaryPalette);
    empty->addWidget(emptyText, 0, Qt::AlignHCenter);
    m_emptyButton = new HoverProminentStyle(localized("New Feedback"), accent, m_empty);
    m_emptyButton->setFont(feedback_look::sizedFont(controlFont(this->font(), ControlSize::small), 12, QFont::Medium));
    connect(m_emptyButton, &QAbstractButton::clicked, this, [this] { m_controller->setShowNewTicket(true); });
    empty->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_listBody->addWidget(m_empty);

    m_notAvailable = new QLabel(localized("Feedback is not available in this build."), m_listPage);
    static_cast<QLabel*>(m_notAvailable)->setAlignment(Qt::AlignCenter);
    static_cast<QLabel*>(m_notAvailable)->setWordWrap(true);
    m_notAvailable->setPalette(secondaryPalette);
    m_listBody->addWidget(m_notAvailable);
    m_modes->addWidget(m_listPage);

    // Stays empty until a ticket is selected; updateMode() then puts the conversation into its
    // layout.
    m_detailHolder = new QWidget(m_modes);
    auto* holder = new QVBoxLayout(m_detailHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_modes->addWidget(m_detailHolder);

    m_compose->setVisible(available);
}

// Answers from the widgets on display, not from the model. The outer stack is asked first because
// m_listBody keeps its current page while a conversation covers it.
FeedbackInlineV::Body FeedbackInlineV::body() const {
    if (m_modes->currentWidget() == m_detailHolder)
        return Body::conversation;
    QWidget* current = m_listBody->currentWidget();
    if (current == m_notAvailable)
        return Body::notAvailable;
    if (current == m_spinner)
        return Body::spinner;
    return current == m_list ? Body::rows : Body::empty;
}

// Qt also sends a show event when a minimised window is restored, so panelShown() can run more
// than once for one panel. Without a ticket service the controller is not told at all.
void FeedbackInlineV::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_available)
        m_controller->panelShown();
}

void FeedbackInlineV::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel of inset keeps the outline, one unit wide and centred on its path, inside the
    // widget. At 520 by 460 the box runs from 0.5 to 519.5 across, and the left stroke covers 0 to
    // 1.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, 10, 10);
    painter.fillPath(outline, palette().color(QPalette::Base));
    painter.save();
    // The clip gives the header's rectangle the rounded top corners of the panel. It has to be
    // lifted again before the outline is drawn, or the outer half of the stroke would be cut off.
    painter.setClipPath(outline);
    painter.fillRect(m_header->geometry(), palette().color(QPalette::Window));
    painter.restore();
    painter.setPen(QPen(QColor(128, 128, 128, 51), 1));
    painter.drawPath(outline);
}

void FeedbackInlineV::updateListBody() {
    if (!m_available) {
        m_listBody->setCurrentWidget(m_notAvailable);
        return;
    }
    // Hands the list to the row model only when it has changed, so a loading signal alone does not
    // reset the rows. The shown revision starts at -1 and the current one at 0, so the first call
    // passes the list on even before any change was signalled.
    if (m_shownTicketsRevision != m_ticketsRevision) {
        m_shownTicketsRevision = m_ticketsRevision;
        m_model->setTickets(&m_vm->tickets());
    }
    // The spinner replaces the rows while the list reloads, even rows already shown.
    if (m_vm->isLoading())
        m_listBody->setCurrentWidget(m_spinner);
    else if (!m_vm->tickets().empty())
        m_listBody->setCurrentWidget(m_list);
    else
        m_listBody->setCurrentWidget(m_empty);
}

void FeedbackInlineV::updateMode() {
    // Every opening is a new conversation with a new model and a new load; the previous one
    // goes, and with it any answer it still waits for.
    delete m_detail.data();
    const std::optional<QString>& selected = m_controller->selectedTicketUuid();
    if (selected) {
        // The conversation gets a FeedbackVM of its own, so its loading state and errors do not
        // reach the list's spinner and banner, which are connected to m_vm alone.
        m_detail = new TicketOpenedDetailV(new FeedbackVM(m_api), *selected, m_api, m_timers, m_detailHolder);
        m_detailHolder->layout()->addWidget(m_detail);
        m_modes->setCurrentWidget(m_detailHolder);
    } else {
        m_modes->setCurrentWidget(m_listPage);
    }
    // The header follows the mode: title and compose button with the list, the back button with a
    // conversation. The compose button also needs an available service, so going back does not
    // reveal it in a build without one.
    m_title->setVisible(!selected);
    m_compose->setVisible(!selected && m_available);
    m_back->setVisible(selected.has_value());
}

// Makes the sheet match the controller's flag. Being told twice to show it leaves the open sheet,
// and whatever was typed there, untouched.
void FeedbackInlineV::updateSheet() {
    if (m_controller->showNewTicket()) {
        if (m_sheet)
            return;
        // The sheet reports its wish to open or close through this callback, which only sets the
        // controller's flag. The flag's signal then leads back to this function, so closing takes
        // the same path whoever asks for it.
        m_sheet = new FeedbackNewV(*m_vm, m_timers, [this](bool presented) { m_controller->setShowNewTicket(presented); }, this);
        m_sheet->open();
    } else if (m_sheet) {
        m_sheet->dismiss();
        // Cleared by hand because a QPointer empties itself only when its object is destroyed. If
        // the dismissed sheet lives on for a while, the next request must still get a new one.
        m_sheet = nullptr;
    }
}

// Three cases: a new message while a banner is up replaces its text in place, a message without a
// banner creates one, and no message takes the banner down.
void FeedbackInlineV::updateBanner() {
    const std::optional<QString>& message = m_vm->errorMsg();
    if (message && m_banner) {
        m_banner->setMessage(*message);
        return;
    }
    // A banner found here means the message is gone, since the case with both has returned above.
    // Dropping the pointer at once lets a later message get a fresh banner instead of writing into
    // one that is disappearing.
    if (m_banner) {
        m_banner->disappear();
        m_banner = nullptr;
    }
    if (!message)
        return;
    // The banner's callback clears the message in the model instead of touching the banner. The
    // model's signal then brings control back here with no message, which removes the banner and
    // keeps the two in agreement.
    m_banner = new InlineMsgBanner(*message, true, [this] { m_vm->setErrorMsg(std::nullopt); }, 5000ms, m_timers, this);
    m_banner->appear();
}

} // namespace vesk
