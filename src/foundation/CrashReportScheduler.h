#pragma once

namespace vesk {

// What the settings store needs of the debug-log service when the user turns automatic
// crash-report sending on or off: the service implements it and registers itself with Cfg.
class CrashReportScheduler {
public:
    virtual ~CrashReportScheduler() = default;

    // Cancels a scheduled automatic send; then, when automatic sending is on and a report
    // of an unclean exit is pending, starts sending it.
    virtual void scheduleAutoSend() = 0;
};

} // namespace vesk
