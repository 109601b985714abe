#pragma once

#include "foundation/Error.h"
#include "foundation/Version.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

enum class LogLevel { debug, info, warning, error, success };

// One line of the in-application log ring.
struct LogEntry {
    QUuid id;
    QDateTime timestamp;
    LogLevel level = LogLevel::info;
    QString msg;
};

// The severities of the system log that log levels map to.
enum class SystemLogType { debug, info, defaultType, error, fault };

// The logging call of the whole application. A line starts with the component's tag in
// brackets ("[Cfg] ..."); it is rewritten, reduced to ASCII, written to the system log
// (warnings and errors only) and appended to a ring of the 200 newest lines that the
// settings window shows and the debug-log service watches.
class AppLogger : public QObject {
    Q_OBJECT
public:
    static constexpr int maxLogCount = 200;
    // Identifies this application in the system log.
    static constexpr const char* kSubsystem = kApplicationIdentifier;
    static constexpr const char* kCategory = "app";

    static AppLogger& shared();

    // Callable from any thread. Rewriting, sanitising and the system-log write happen
    // on the calling thread; only the ring append runs later on the GUI thread.
    static void log(const QString& message, LogLevel level = LogLevel::info);

    // Writes the final line to the system log when the type is default, error or fault.
    void writeSystemLog(SystemLogType type, const QString& message);

    // Builds the entry now and appends it to the ring on the GUI thread, later.
    static void recordLogEntry(LogLevel level, const QString& message);

    // Readable and assignable on the GUI thread only (a log page empties the ring by
    // assigning an empty list).
    const std::vector<LogEntry>& recentLogs() const { return m_recentLogs; }
    void setRecentLogs(std::vector<LogEntry> logs);

    static SystemLogType systemLogType(LogLevel level);
    static QString formatTimestamp(const QDateTime& time);

    // Where system-log records go; the default writes to journald (stderr without it).
    // Tests replace it to observe what reaches the system log.
    using SystemLogWriter = std::function<void(SystemLogType, const QString& record)>;
    void setSystemLogWriter(SystemLogWriter writer);

signals:
    void recentLogsChanged();

private:
    AppLogger();
    void appendEntry(LogEntry entry);

    std::vector<LogEntry> m_recentLogs;
    SystemLogWriter m_writer;
};

// The ASCII reduction of log lines: five typographic characters become ASCII look-alikes,
// NUL is dropped, ASCII passes, everything else becomes \u{hex}.
QString sanitizeLogText(const QString& text);
QString escapeLogScalar(char32_t scalar);

// The legacy rewrites applied before sanitising (see AppLogger::log).
QString rewriteLegacyLogText(const QString& message);

// "domain code=N; caused by domain code=M" for up to three errors of the chain, or "none".
QString describeErrorChain(const Error* error);
inline QString describeErrorChain(const std::optional<Error>& error) {
    return describeErrorChain(error ? &*error : nullptr);
}
inline QString describeErrorChain(const Error& error) { return describeErrorChain(&error); }

} // namespace vesk
