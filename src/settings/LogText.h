#pragma once

#include "foundation/AppLogger.h"

#include <QString>

#include <vector>

namespace vesk {

// The mark shown before a log line of each level.
QString logLevelSymbol(LogLevel level);

// The log ring as the logs page shows and copies it: newest entry first, one line each
// (mark, blank, "HH:mm:ss" in local time, blank, message), joined by line feeds with none
// after the last. No entries give the empty text.
QString logText(const std::vector<LogEntry>& entries);

} // namespace vesk
