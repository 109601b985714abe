/*
 * Passes the launch's start and clean-shutdown calls to the debug log, and connects the ticket
 * client to the reply watcher.
 */
#include "app/LaunchServices.h"

#include "support/debuglog/DebugLogSvc.h"
#include "support/tickets/TicketAPI.h"
#include "support/tickets/TicketPushSvc.h"

namespace vesk {

void DebugLogLaunch::start() { m_service.start(); }
void DebugLogLaunch::recordCleanShutdown() { m_service.recordCleanShutdown(); }

void TicketReplyLaunch::attach(DesktopNotifier&) {
    // The callback captures the watcher and not this object, so the watcher must live as long as
    // the client may call it.
    TicketPushSvc& replies = m_replies;
    m_client.setTicketOffered([&replies](const QString& ticketUUID) { replies.registerForTicket(ticketUUID); });
}

} // namespace vesk
