#include "support/views/TicketOpenedDetailV.h"

#include "support/tickets/FeedbackVM.h"
#include "support/tickets/TicketAPI.h"
#include "support/views/InlineMsgBanner.h"
#include "support/views/TicketDetailContent.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace vesk {

using namespace std::chrono_literals;

TicketOpenedDetailV::TicketOpenedDetailV(FeedbackVM* vm, const QString& uuid, TicketAPI& api, TimerFactory& timers, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_uuid(uuid), m_api(api), m_timers(timers) {
    m_vm->setParent(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new TicketDetailContent(*m_vm, m_uuid, this);
    layout->addWidget(m_content);
    connect(m_vm, &FeedbackVM::errorMsgChanged, this, &TicketOpenedDetailV::updateBanner);
    loadDetail();
}

void TicketOpenedDetailV::loadDetail() {
    m_vm->setIsLoadingDetail(true);
    // The answer is dropped when this view has gone (back, or another ticket opened). It
    // resumes on the application object, since Qt 6.4 asserts on a continuation whose
    // context went first.
    m_api.ticketDetail(m_uuid).then(QCoreApplication::instance(), [this, alive = QPointer<TicketOpenedDetailV>(this)](
                                                                       const TicketResult<TicketDetailResponse>& result) {
        if (!alive)
            return;
        if (result) {
            if (result->res == QLatin1String("ok") && result->ticket.uuid.toLower() == m_uuid.toLower())
                m_vm->setTicketDetail(result->ticket);
        } else {
            m_vm->setErrorMsg(FeedbackVM::userMessage(result.error(), "Failed to load details"));
        }
        m_vm->setIsLoadingDetail(false);
    });
}

void TicketOpenedDetailV::updateBanner() {
    const std::optional<QString>& message = m_vm->errorMsg();
    if (message && m_banner) {
        m_banner->setMessage(*message);
        return;
    }
    if (m_banner) {
        m_banner->disappear();
        m_banner = nullptr;
    }
    if (!message)
        return;
    m_banner = new InlineMsgBanner(*message, true, [this] { m_vm->setErrorMsg(std::nullopt); }, 5000ms, m_timers, this);
    // Over a conversation the banner just shows: the panel's own banner is the one that moves.
    m_banner->setAnimated(false);
    m_banner->appear();
}

} // namespace vesk
