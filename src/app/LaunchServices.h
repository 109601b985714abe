#pragma once

#include "app/shell/LaunchPorts.h"
#include "support/tickets/FeedbackTabOpener.h"

#include <functional>
#include <utility>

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

// How a tapped reply notification reaches the settings window's feedback tab: whatever
// opens the window on a tab, given the feedback tab. Registering it is what makes the reply
// watcher poll (without a window nothing could show a reply).
class SettingsFeedbackTab final : public FeedbackTabOpener {
public:
    explicit SettingsFeedbackTab(std::function<void()> show) : m_show(std::move(show)) {}
    void showFeedbackTab() override { m_show(); }

private:
    std::function<void()> m_show;
};

} // namespace vesk
