#pragma once

#include "app/shell/LaunchPorts.h"

namespace vesk {

class DebugLogSvc;
class TicketAPI;
class TicketPushSvc;

// The debug-log service as the launch starts and the end stops it.
class DebugLogLaunch final : public DebugLogLifecycle {
public:
    explicit DebugLogLaunch(DebugLogSvc& service) : m_service(service) {}
    void start() override;
    void recordCleanShutdown() override;

private:
    DebugLogSvc& m_service;
};

// The ticket-reply watcher. It talks to the notification server over a connection of its
// own (its notifications carry their own actions), so the launch's notifier is not shared
// with it; attaching hands it every ticket the client lists, files or comments on, which is
// what makes it look for replies.
class TicketReplyLaunch final : public TicketNotifications {
public:
    TicketReplyLaunch(TicketAPI& client, TicketPushSvc& replies) : m_client(client), m_replies(replies) {}
    void attach(DesktopNotifier& notifier) override;

private:
    TicketAPI& m_client;
    TicketPushSvc& m_replies;
};

} // namespace vesk
