#pragma once

#include "foundation/AppLogger.h"

#include <QCoreApplication>
#include <QStringList>

namespace vesk::test {

// The lines of the in-application log ring, after the GUI thread has appended the ones
// still queued for it.
inline QStringList loggedLines() {
    QCoreApplication::processEvents();
    QStringList lines;
    for (const LogEntry& entry : AppLogger::shared().recentLogs())
        lines << entry.msg;
    return lines;
}

} // namespace vesk::test
