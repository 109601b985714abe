#pragma once

#include "foundation/AppLogger.h"
#include "foundation/BackgroundWriter.h"
#include "foundation/CrashReportScheduler.h"
#include "support/debuglog/DebugLogSnapshot.h"
#include "support/debuglog/DebugLogStore.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class Cfg;
class DebugReportAPI;
class Timer;
class TimerFactory;

// Ties the in-application log to the debug-log files and the upload: from start() to
// recordCleanShutdown() it mirrors the logger's ring into "session.json" (written on a
// thread of its own, the newest state at a time); at start the store
// turns an unclean previous run into the pending report; the report goes out automatically
// when the user allows it, or on request from the Logs page together with the current run.
// The Logs page reads the four properties.
//
// GUI thread only. Registers itself with the settings as their crash-report scheduler.
class DebugLogSvc : public QObject, public CrashReportScheduler {
    Q_OBJECT
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)
    // The code the service issued for the last successful send (an int), or invalid.
    Q_PROPERTY(QVariant sentCode READ sentCodeValue NOTIFY sentCodeChanged)
    Q_PROPERTY(bool sendFailed READ sendFailed NOTIFY sendFailedChanged)
    Q_PROPERTY(bool hasPendingReport READ hasPendingReport NOTIFY hasPendingReportChanged)
public:
    struct Dependencies {
        DebugLogStore store;
        DebugReportAPI& api;
        AppLogger& logger;
        Cfg& cfg;
        // The wait for the cool-down before an automatic send.
        TimerFactory& timers;
        // "<version> (Build <build number>)" of this run.
        QString versionLabel;
    };

    // Over $XDG_STATE_HOME/vesk/debug-logs, the shared uploader, logger and settings.
    static DebugLogSvc& shared();
    // $XDG_STATE_HOME/vesk/debug-logs, with ~/.local/state when the variable is unset.
    static QString defaultDirectory();

    explicit DebugLogSvc(Dependencies dependencies, QObject* parent = nullptr);
    ~DebugLogSvc() override;

    // Begins this run's log: the store's start of a run, the ring followed from now on, an
    // automatic send scheduled. Does nothing while the ring is followed already.
    void start();
    // Stops following the ring and marks "session.json" as ended cleanly.
    void recordCleanShutdown();
    // Blocks until "session.json" holds what the service holds now (tests wait with it).
    void waitForWrites() { m_writer.flush(); }
    // Cancels a waiting automatic send; then, when automatic sending is on, a report is
    // pending and this build has a report endpoint, waits out the cool-down and sends it
    // without the current run.
    void scheduleAutoSend() override;
    // Sends the pending report (and the current run's log when asked); the outcome shows in
    // the properties and the log. Ignored while a send is in progress.
    void sendPendingReport(bool includeCurrentSession);

    bool isSending() const { return m_isSending; }
    std::optional<int> sentCode() const { return m_sentCode; }
    QVariant sentCodeValue() const { return m_sentCode ? QVariant(*m_sentCode) : QVariant(); }
    bool sendFailed() const { return m_sendFailed; }
    bool hasPendingReport() const { return m_hasPendingReport; }
    // Whether sending can work at all in this build (an endpoint is configured).
    bool isSendingAvailable() const;

    const DebugLogStore& store() const { return m_store; }
    // The current run's snapshot as held in memory; absent before start or after its failure.
    const std::optional<DebugLogSnapshot>& snapshot() const { return m_snapshot; }

    // One line of "session.json" before redaction: level mark, ISO 8601 time in UTC, the
    // message rewritten and reduced to ASCII.
    static QString persistedLine(const LogEntry& entry);

signals:
    void isSendingChanged(bool value);
    void sentCodeChanged();
    void sendFailedChanged(bool value);
    void hasPendingReportChanged(bool value);

private:
    void persistSession(const std::vector<LogEntry>& entries);
    void reportPersistenceFailure(const Error& error);
    void runAutoSend();
    void finishSend(const std::optional<DebugLogSnapshot>& pending, Result<int> code);
    void failSend(const Error& error);
    void setIsSending(bool value);
    void setSendFailed(bool value);
    void setSentCode(std::optional<int> value);
    void setHasPendingReport(bool value);

    DebugLogStore m_store;
    DebugReportAPI& m_api;
    AppLogger& m_logger;
    Cfg& m_cfg;
    TimerFactory& m_timers;
    QString m_versionLabel;

    std::optional<DebugLogSnapshot> m_snapshot;
    QMetaObject::Connection m_subscription;
    // The persisted line of each entry of the ring at its last change.
    QHash<QUuid, QString> m_lines;
    std::unique_ptr<Timer> m_autoSend;
    bool m_persistenceFailed = false;

    bool m_isSending = false;
    std::optional<int> m_sentCode;
    bool m_sendFailed = false;
    bool m_hasPendingReport = false;
    // Writes "session.json" off the GUI thread; last, so that it ends first.
    BackgroundWriter m_writer;
};

} // namespace vesk
