#include "support/debuglog/DebugLogSvc.h"

#include "foundation/Cfg.h"
#include "foundation/SteadyClock.h"
#include "platform/StateFolder.h"
#include "support/debuglog/DebugReportAPI.h"
#include "update/VersionMgr.h"

#include <QPointer>

#include <array>
#include <chrono>

namespace vesk {

namespace {

QString rawLevelMark(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("\U0001F50D");
    case LogLevel::info:
        return QStringLiteral("\u2139\uFE0F");
    case LogLevel::warning:
        return QStringLiteral("\u26A0\uFE0F");
    case LogLevel::error:
        return QStringLiteral("\u274C");
    case LogLevel::success:
        return QStringLiteral("\u2705");
    }
    return {};
}

// The marks as the cleaning of the store writes them ("\\u{2139}\\u{fe0f}"), made once: a
// line that is ASCII from the start passes that cleaning untouched and quickly.
const QString& levelMark(LogLevel level) {
    static const std::array<QString, 5> marks = [] {
        std::array<QString, 5> out;
        for (LogLevel l : {LogLevel::debug, LogLevel::info, LogLevel::warning, LogLevel::error, LogLevel::success})
            out[static_cast<size_t>(l)] = sanitizeLogText(rawLevelMark(l));
        return out;
    }();
    return marks[static_cast<size_t>(level)];
}

} // namespace

QString DebugLogSvc::defaultDirectory() { return userStateFolder() + QStringLiteral("/debug-logs"); }

DebugLogSvc& DebugLogSvc::shared() {
    static DebugLogSvc instance(Dependencies{DebugLogStore(defaultDirectory()), DebugReportAPI::shared(),
                                             AppLogger::shared(), Cfg::shared(), SystemClock::shared(),
                                             VersionMgr::shared().label()});
    return instance;
}

DebugLogSvc::DebugLogSvc(Dependencies d, QObject* parent)
    : QObject(parent), m_store(std::move(d.store)), m_api(d.api), m_logger(d.logger), m_cfg(d.cfg), m_timers(d.timers),
      m_versionLabel(std::move(d.versionLabel)), m_writer(this) {
    m_cfg.setCrashReportScheduler(this);
}

DebugLogSvc::~DebugLogSvc() {
    if (m_cfg.crashReportScheduler() == this)
        m_cfg.setCrashReportScheduler(nullptr);
}

bool DebugLogSvc::isSendingAvailable() const { return m_api.isAvailable(); }

QString DebugLogSvc::persistedLine(const LogEntry& entry) {
    // Redacted in persistSession, with the rest of the preparation: no pattern reaches into
    // the mark and time before the message.
    return levelMark(entry.level) + QLatin1Char(' ') + entry.timestamp.toUTC().toString(Qt::ISODate) + QLatin1Char(' ')
           + sanitizeLogText(rewriteLegacyLogText(entry.msg));
}

void DebugLogSvc::start() {
    if (m_subscription)
        return;
    if (auto fresh = m_store.beginSession(m_versionLabel)) {
        m_snapshot = std::move(*fresh);
        if (auto pending = m_store.readSnapshot(m_store.pendingPath()))
            setHasPendingReport(pending->has_value());
        else
            reportPersistenceFailure(pending.error());
    } else {
        reportPersistenceFailure(fresh.error());
    }
    m_subscription = connect(&m_logger, &AppLogger::recentLogsChanged, this,
                             [this] { persistSession(m_logger.recentLogs()); });
    persistSession(m_logger.recentLogs());
    scheduleAutoSend();
}

void DebugLogSvc::persistSession(const std::vector<LogEntry>& entries) {
    if (!m_snapshot)
        return;
    // An entry never changes while it is in the ring, and a change adds or drops one: the
    // lines of the others are taken, formatted and prepared, from the last change. Preparing
    // works within a line, so the joined lines cut to the tail limit are exactly what
    // preparing the whole text would give, and the store need not prepare it again.
    QHash<QUuid, QString> lineOf;
    lineOf.reserve(static_cast<qsizetype>(entries.size()));
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries.size()));
    for (const LogEntry& entry : entries) {
        const auto known = m_lines.constFind(entry.id);
        const QString line = known != m_lines.cend() ? *known : DebugReportAPI::prepareLines(persistedLine(entry));
        lineOf.insert(entry.id, line);
        lines << line;
    }
    m_lines = std::move(lineOf);
    m_snapshot->logs = DebugReportAPI::truncateLogs(lines.join(QLatin1Char('\n')), DebugReportAPI::kLogTailLimit);
    // Written on the writer's thread: every line of the log changes the file, and each
    // write waits for the disk (an fsync under load takes up to half a second).
    m_writer.submit([store = m_store, snapshot = *m_snapshot] {
        return store.writeSnapshot(snapshot, store.sessionPath(), DebugLogStore::Logs::prepared);
    }, [this](const Result<void>& written) {
        if (!written)
            reportPersistenceFailure(written.error());
    });
}

void DebugLogSvc::reportPersistenceFailure(const Error& error) {
    // Only the first failure of a run is logged: the line itself changes the ring, and a
    // write that keeps failing would otherwise log about itself for ever.
    if (m_persistenceFailed)
        return;
    m_persistenceFailed = true;
    AppLogger::log(QStringLiteral("[DebugReport] Failed to persist debug logs: ") + describeErrorChain(error), LogLevel::error);
}

void DebugLogSvc::recordCleanShutdown() {
    QObject::disconnect(m_subscription);
    m_subscription = {};
    m_autoSend.reset();
    // The clean state is the last word: nothing older may be written after it.
    m_writer.cancelWaiting();
    m_writer.flush();
    if (!m_snapshot)
        return;
    DebugLogSnapshot clean = *m_snapshot;
    clean.cleanShutdown = true;
    if (auto written = m_store.writeSnapshot(clean, m_store.sessionPath()); !written)
        reportPersistenceFailure(written.error());
}

void DebugLogSvc::scheduleAutoSend() {
    m_autoSend.reset();
    // A build without a report endpoint could only fail, and would log that at every start.
    if (!m_cfg.autoSendCrashDebugLogs() || !m_hasPendingReport || !m_api.isAvailable())
        return;
    m_autoSend = m_timers.createTimer(this, [this] { runAutoSend(); });
    m_autoSend->start(std::chrono::seconds(m_api.cooldownRemaining()));
}

void DebugLogSvc::runAutoSend() {
    // The timer stays until the next schedule or the shutdown: it may not be destroyed
    // from inside its own callback.
    if (!m_cfg.autoSendCrashDebugLogs())
        return;
    sendPendingReport(false);
}

void DebugLogSvc::sendPendingReport(bool includeCurrentSession) {
    if (m_isSending)
        return;
    setIsSending(true);
    setSentCode(std::nullopt);
    setSendFailed(false);

    auto pending = m_store.readSnapshot(m_store.pendingPath());
    if (!pending)
        return failSend(pending.error());
    QString logs = *pending ? (*pending)->logs : QString();
    if (includeCurrentSession && m_snapshot)
        logs += QStringLiteral("\n[Current session ") + m_snapshot->appVersion + QStringLiteral("]\n") + m_snapshot->logs;
    const QString version = *pending ? (*pending)->appVersion : m_versionLabel;

    QPointer<DebugLogSvc> self(this);
    m_api.send(logs, version, [self, report = *pending](Result<int> code) {
        if (self)
            self->finishSend(report, std::move(code));
    });
}

void DebugLogSvc::finishSend(const std::optional<DebugLogSnapshot>& pending, Result<int> code) {
    if (!code)
        return failSend(code.error());
    setSentCode(*code);
    if (pending) {
        if (auto cleared = m_store.clearPending(pending->id); !cleared)
            return failSend(cleared.error());
    }
    auto again = m_store.readSnapshot(m_store.pendingPath());
    if (!again)
        return failSend(again.error());
    setHasPendingReport(again->has_value());
    AppLogger::log(QStringLiteral("[DebugReport] Debug report sent; code: %1").arg(*code), LogLevel::success);
    setIsSending(false);
}

void DebugLogSvc::failSend(const Error& error) {
    setSendFailed(true);
    AppLogger::log(QStringLiteral("[DebugReport] Debug report send failed; pending logs retained: ")
                       + DebugReportAPI::errorSummary(error),
                   LogLevel::error);
    setIsSending(false);
}

void DebugLogSvc::setIsSending(bool value) {
    if (m_isSending == value)
        return;
    m_isSending = value;
    emit isSendingChanged(value);
}

void DebugLogSvc::setSendFailed(bool value) {
    if (m_sendFailed == value)
        return;
    m_sendFailed = value;
    emit sendFailedChanged(value);
}

void DebugLogSvc::setSentCode(std::optional<int> value) {
    if (m_sentCode == value)
        return;
    m_sentCode = value;
    emit sentCodeChanged();
}

void DebugLogSvc::setHasPendingReport(bool value) {
    if (m_hasPendingReport == value)
        return;
    m_hasPendingReport = value;
    emit hasPendingReportChanged(value);
}

} // namespace vesk

#include "moc_DebugLogSvc.cpp"
