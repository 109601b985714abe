// The debug-log service rewrites "session.json" on the GUI thread for every change of the
// log ring: the lines are rebuilt, redacted, cut to the tail limit and written atomically
// with a flush. Measured beside the plain atomic write of the same final bytes, which is the
// floor that work stands on. Run with --benchmark_repetitions and read the medians.

#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "support/debuglog/DebugLogSvc.h"
#include "support/debuglog/DebugReportAPI.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vesk;

// An entry of 200 characters, as the capture road logs them.
LogEntry entryNumber(int i) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QString msg = QStringLiteral("[CaptureMgr] Saved capture %1 to https://example.com/up?token=abc ").arg(i);
    msg += QString(200 - msg.size(), QLatin1Char('x'));
    return LogEntry{QUuid::createUuid(), start.addSecs(i), static_cast<LogLevel>(i % 5), msg};
}

// 201 entries of 200 characters: a full ring the moment a new line has been appended.
std::vector<LogEntry> fullRing() {
    std::vector<LogEntry> entries;
    for (int i = 0; i < AppLogger::maxLogCount + 1; ++i)
        entries.push_back(entryNumber(i));
    return entries;
}

struct Rig {
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    Cfg cfg{defaults, dir.path()};
    DebugReportAPI api{SupportEndpoint{}, defaults};
    std::unique_ptr<DebugLogSvc> svc;

    Rig() {
        cfg.setAutoSendCrashDebugLogs(false);
        svc = std::make_unique<DebugLogSvc>(DebugLogSvc::Dependencies{
            DebugLogStore(dir.path() + "/debug-logs"), api, AppLogger::shared(), cfg, SystemClock::shared(), "0.1.0 (Build 1)"});
        QCoreApplication::processEvents();
        svc->start();
    }
    ~Rig() { svc->recordCleanShutdown(); }
};

void BM_RingChangePersisted(benchmark::State& state) {
    Rig rig;
    // Every change brings one line the service has not seen and drops the oldest, as a new
    // log line does once the ring is full.
    std::vector<LogEntry> ring = fullRing();
    int next = static_cast<int>(ring.size());
    AppLogger::shared().setRecentLogs(ring);
    for (auto _ : state) {
        ring.erase(ring.begin());
        ring.push_back(entryNumber(next++));
        AppLogger::shared().setRecentLogs(ring);
    }
    QFile file(rig.svc->store().sessionPath());
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_RingChangePersisted)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainAtomicWrite(benchmark::State& state) {
    Rig rig;
    AppLogger::shared().setRecentLogs(fullRing());
    QFile file(rig.svc->store().sessionPath());
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no session file");
        return;
    }
    const QByteArray bytes = file.readAll();
    const QString target = rig.dir.path() + "/plain.json";
    for (auto _ : state)
        benchmark::DoNotOptimize(writeFileAtomically(target, bytes));
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_PlainAtomicWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The parts of a ring change, to see where its time goes.
void BM_BuildLines(benchmark::State& state) {
    const std::vector<LogEntry> ring = fullRing();
    for (auto _ : state) {
        QStringList lines;
        for (const LogEntry& entry : ring)
            lines << DebugLogSvc::persistedLine(entry);
        benchmark::DoNotOptimize(lines.join(QLatin1Char('\n')));
    }
}
BENCHMARK(BM_BuildLines)->Unit(benchmark::kMicrosecond);

void BM_PrepareLogs(benchmark::State& state) {
    QStringList lines;
    for (const LogEntry& entry : fullRing())
        lines << DebugLogSvc::persistedLine(entry);
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto _ : state)
        benchmark::DoNotOptimize(DebugReportAPI::prepareLogs(text));
}
BENCHMARK(BM_PrepareLogs)->Unit(benchmark::kMicrosecond);

void BM_RedactLogs(benchmark::State& state) {
    QStringList lines;
    for (const LogEntry& entry : fullRing())
        lines << DebugLogSvc::persistedLine(entry);
    const QString text = lines.join(QLatin1Char('\n'));
    for (auto _ : state)
        benchmark::DoNotOptimize(DebugReportAPI::redactLogs(text));
}
BENCHMARK(BM_RedactLogs)->Unit(benchmark::kMicrosecond);

} // namespace
