#pragma once

namespace vesk {

class DesktopNotifier;
class UpdatePort;

// The services the launch starts and the end stops, seen from the application delegate.
// Each lives in its own module; the program installs an adapter over the real one, and a
// launch without one skips its step without a word. Not owned. GUI thread.

// The debug log of this run.
class DebugLogLifecycle {
public:
    virtual ~DebugLogLifecycle() = default;
    // Begins this run's log; an earlier run that did not end cleanly becomes a pending
    // report. Called first among the services, so that the report is known before anything
    // else can go wrong.
    virtual void start() = 0;
    // Marks this run as ended cleanly on disk.
    virtual void recordCleanShutdown() = 0;
};

// The update manager's start.
class UpdateLifecycle {
public:
    virtual ~UpdateLifecycle() = default;
    // When not started yet: marks it started, arms the periodic check and asks for a
    // background check. A second call does nothing.
    virtual void startOnce() = 0;
};

// The replies to feedback tickets, told to the user as desktop notifications.
class TicketNotifications {
public:
    virtual ~TicketNotifications() = default;
    // Takes the replies' notifications and the clicks on them, from now on.
    virtual void attach(DesktopNotifier& notifier) = 0;
};

struct LaunchPorts {
    DebugLogLifecycle* debugLog = nullptr;
    UpdateLifecycle* update = nullptr;
    TicketNotifications* tickets = nullptr;
    // What the settings window and the "Check for Updates..." items use of the update
    // manager; without it those items are left out.
    UpdatePort* updater = nullptr;
};

} // namespace vesk
