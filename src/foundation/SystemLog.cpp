#include "foundation/SystemLog.h"

#include <systemd/sd-journal.h>

#include <atomic>
#include <cstdio>

namespace vesk::SystemLog {

void write(int priority, const QByteArray& record, const char* subsystem, const char* category) {
    // Once journald has refused a record, it is not asked again: it is absent.
    static std::atomic<bool> journalAvailable{true};
    if (journalAvailable.load(std::memory_order_relaxed)) {
        const int rc = sd_journal_send("MESSAGE=%s", record.constData(), "PRIORITY=%i", priority,
                                       "SYSLOG_IDENTIFIER=vesk", "VESK_SUBSYSTEM=%s", subsystem,
                                       "VESK_CATEGORY=%s", category, nullptr);
        if (rc >= 0)
            return;
        journalAvailable.store(false, std::memory_order_relaxed);
    }
    std::fprintf(stderr, "vesk: %s\n", record.constData());
}

} // namespace vesk::SystemLog
