#include "support/debuglog/DebugLogSvc.h"

#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/TestHttpsServer.h"
#include "support/WaitUntil.h"
#include "support/debuglog/DebugReportAPI.h"
#include "update/VersionMgr.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace vesk;
using vesk::test::loggedLines;
using vesk::test::ManualClock;
using vesk::test::TestHttpsServer;
using vesk::test::waitUntil;
using namespace std::chrono_literals;

namespace {

const QString kLabel = QStringLiteral("0.1.0 (Build 1)");
const QString kPersistFailure = QStringLiteral("[DebugReport] Failed to persist debug logs: ");
const QString kSendFailure = QStringLiteral("[DebugReport] Debug report send failed; pending logs retained: ");

// Settings, uploader, clock and service over a temporary folder and a local HTTPS server.
struct ServiceRig {
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    Cfg cfg{defaults, dir.path()};
    QUrl base;
    QString caFile;
    double now = 1'800'000'000.0;
    DebugReportAPI api{SupportEndpoint{base, caFile}, defaults, [this] { return now; }};
    ManualClock clock;
    QString logFolder = dir.path() + "/state/vesk/debug-logs";
    DebugLogSvc svc{DebugLogSvc::Dependencies{DebugLogStore(logFolder), api, AppLogger::shared(), cfg, clock, kLabel}};

    ServiceRig(QUrl endpoint = {}, QString ca = {}) : base(std::move(endpoint)), caFile(std::move(ca)) {}

    std::optional<DebugLogSnapshot> session() const { return read(svc.store().sessionPath()); }
    std::optional<DebugLogSnapshot> pending() const { return read(svc.store().pendingPath()); }
    static std::optional<DebugLogSnapshot> read(const QString& path) {
        auto r = DebugLogStore(QFileInfo(path).path()).readSnapshot(path);
        return r ? *r : std::nullopt;
    }
    void putPending(const QString& logs, const QString& version = QStringLiteral("0.0.9 (Build 7)")) {
        ASSERT_TRUE(svc.store().writeSnapshot(DebugLogSnapshot{QUuid::createUuid(), version, logs, false},
                                              svc.store().pendingPath()));
    }
    // Lets the queued log lines reach the ring (and through it the service).
    static void flushLog() { QCoreApplication::processEvents(); }
    // What the service holds, on disk: its writer thread done.
    bool written() {
        svc.waitForWrites();
        return svc.snapshot() && session() == svc.snapshot();
    }
};

// The persisted lines without their level mark and time.
QStringList messages(const QString& logs) {
    static const QRegularExpression prefix(QStringLiteral("^\\S+ \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ "));
    QStringList out;
    for (QString line : logs.split('\n', Qt::SkipEmptyParts))
        out << line.remove(prefix);
    return out;
}

int count(const QStringList& lines, const QString& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
}

TEST(DebugLogSvc, MirrorsTheRingUntilTheCleanShutdown) {
    ServiceRig rig;
    AppLogger::log("[Test] before start", LogLevel::warning);
    ServiceRig::flushLog();
    rig.svc.start();
    ASSERT_TRUE(rig.written());
    auto session = rig.session();
    ASSERT_TRUE(session.has_value());
    // Level mark (escaped), time in UTC, message; the line the settings wrote at their start
    // came before ours.
    const QStringList lines = session->logs.split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(QRegularExpression(R"(^\\u\{26a0\}\\u\{fe0f\} \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ \[Test\] before start$)")
                    .match(lines.last())
                    .hasMatch())
        << lines.last().toStdString();
    const QUuid run = session->id;

    // Written on the service's writer thread, soon after.
    AppLogger::log("[Test] second", LogLevel::success);
    ServiceRig::flushLog();
    ASSERT_TRUE(rig.written());
    EXPECT_TRUE(rig.session()->logs.endsWith("[Test] second"));
    EXPECT_TRUE(rig.session()->logs.contains("\\u{2705} "));

    // A second start neither begins a new run nor loses the lines.
    rig.svc.start();
    EXPECT_EQ(rig.session()->id, run);
    EXPECT_TRUE(rig.session()->logs.endsWith("[Test] second"));

    // Clearing the log list empties the run's log: a crash now leaves nothing to report.
    AppLogger::shared().setRecentLogs({});
    ASSERT_TRUE(rig.written());
    EXPECT_EQ(rig.session()->logs, "");
    EXPECT_EQ(rig.svc.snapshot()->logs, "");

    AppLogger::log("[Test] last", LogLevel::info);
    ServiceRig::flushLog();
    rig.svc.recordCleanShutdown();
    session = rig.session();
    EXPECT_TRUE(session->cleanShutdown);
    EXPECT_EQ(messages(session->logs), QStringList{"[Test] last"});

    AppLogger::log("[Test] after shutdown", LogLevel::info);
    ServiceRig::flushLog();
    EXPECT_EQ(rig.session(), session);
}

TEST(DebugLogSvc, ReportsOnePersistenceFailurePerRun) {
    ServiceRig rig;
    rig.svc.start();
    ASSERT_TRUE(rig.written());
    // The folder becomes a plain file: every later write is refused.
    ASSERT_TRUE(QDir(rig.logFolder).removeRecursively());
    ASSERT_TRUE(QFile(rig.logFolder).open(QIODevice::WriteOnly));
    for (int i = 0; i < 5; ++i)
        AppLogger::log(QStringLiteral("[Test] entry %1").arg(i), LogLevel::info);
    ServiceRig::flushLog();
    EXPECT_TRUE(waitUntil([&] { return count(loggedLines(), kPersistFailure) > 0; }));
    // The shutdown lets every write end; their outcomes come in, all failures, one report.
    rig.svc.recordCleanShutdown();
    QCoreApplication::processEvents();
    const QStringList lines = loggedLines();
    EXPECT_EQ(count(lines, kPersistFailure), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(kPersistFailure + "vesk.file code=513"));
}

TEST(DebugLogSvc, AStartThatFailsRunsWithoutPersistence) {
    ServiceRig rig;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(rig.logFolder).path()));
    ASSERT_TRUE(QFile(rig.logFolder).open(QIODevice::WriteOnly));
    rig.svc.start();
    rig.svc.start();
    AppLogger::log("[Test] line", LogLevel::info);
    ServiceRig::flushLog();
    EXPECT_FALSE(rig.svc.snapshot().has_value());
    EXPECT_EQ(count(loggedLines(), kPersistFailure), 1);
    rig.svc.recordCleanShutdown();
    EXPECT_EQ(QFileInfo(rig.logFolder).size(), 0);
}

class DebugLogSvcSendTest : public ::testing::Test {
protected:
    TestHttpsServer server;
    ServiceRig rig{server.baseUrl(), server.caFile()};

    std::string sentLogs(size_t index = 0) const {
        const auto requests = server.requests();
        return index < requests.size() ? nlohmann::json::parse(requests[index].body)["logs"].get<std::string>() : "";
    }
    bool sendDone() { return waitUntil([&] { return !rig.svc.isSending(); }); }
};

TEST_F(DebugLogSvcSendTest, SendsThePendingReportAutomaticallyAfterTheCooldown) {
    rig.putPending("[Unclean exit 0.0.9 (Build 7)]\n[Test] crashed here");
    // A send a little while ago: 30 seconds of cool-down remain.
    rig.defaults.set(DebugReportAPI::kCooldownKey, rig.now + 30);
    rig.svc.start();
    EXPECT_TRUE(rig.svc.hasPendingReport());
    EXPECT_EQ(rig.clock.activeTimers(), 1u);

    rig.clock.advance(10s);
    rig.now += 10;
    // Turning automatic sending off cancels the wait; on again, it waits the remaining 20 s.
    rig.cfg.setAutoSendCrashDebugLogs(false);
    EXPECT_EQ(rig.clock.activeTimers(), 0u);
    rig.cfg.setAutoSendCrashDebugLogs(true);
    EXPECT_EQ(rig.clock.activeTimers(), 1u);
    rig.clock.advance(19s);
    rig.now += 19;
    EXPECT_EQ(server.requestCount(), 0u);
    rig.now += 1;
    rig.clock.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return rig.svc.sentCode().has_value(); }));
    ASSERT_TRUE(sendDone());

    EXPECT_EQ(rig.svc.sentCode(), 123456);
    EXPECT_EQ(rig.svc.sentCodeValue(), QVariant(123456));
    EXPECT_FALSE(rig.svc.hasPendingReport());
    EXPECT_FALSE(rig.svc.sendFailed());
    EXPECT_FALSE(QFile::exists(rig.svc.store().pendingPath()));
    // Without the current run.
    EXPECT_EQ(sentLogs(), "[Unclean exit 0.0.9 (Build 7)]\n[Test] crashed here");
    EXPECT_EQ(nlohmann::json::parse(server.requests()[0].body)["app_version"], "0.0.9 (Build 7)");
    EXPECT_EQ(count(loggedLines(), "[DebugReport] Debug report sent; code: 123456"), 1);
}

TEST_F(DebugLogSvcSendTest, NoAutomaticSendWhenTheUserTurnedItOff) {
    rig.cfg.setAutoSendCrashDebugLogs(false);
    rig.putPending("[Unclean exit 0.0.9 (Build 7)]\nx");
    rig.svc.start();
    rig.clock.advance(120s);
    ServiceRig::flushLog();
    EXPECT_EQ(rig.clock.activeTimers(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(rig.svc.hasPendingReport());
}

TEST_F(DebugLogSvcSendTest, ManualSendWithTheCurrentRunRedactsAndKeepsTheReportOnFailure) {
    rig.cfg.setAutoSendCrashDebugLogs(false);
    const QString home = QDir::homePath();
    rig.putPending("[Unclean exit 0.0.9 (Build 7)]\n[Library] Saved " + home + "/Pictures/shot.png");
    rig.svc.start();
    AppLogger::log("[Test] current run", LogLevel::info);
    ServiceRig::flushLog();
    const auto pendingBefore = rig.pending();

    // A failure leaves the report, its flag and the current run as they were.
    server.answerJson(500, "{}");
    rig.svc.sendPendingReport(true);
    ASSERT_TRUE(sendDone());
    EXPECT_TRUE(rig.svc.sendFailed());
    EXPECT_FALSE(rig.svc.sentCode().has_value());
    EXPECT_TRUE(rig.svc.hasPendingReport());
    EXPECT_EQ(rig.pending(), pendingBefore);
    EXPECT_TRUE(loggedLines().contains(kSendFailure + "stage=provider http_status=500"));

    server.answerJson(200, R"({"_res":"ok","code":654321})");
    rig.svc.sendPendingReport(true);
    ASSERT_TRUE(sendDone());
    EXPECT_EQ(rig.svc.sentCode(), 654321);
    EXPECT_FALSE(rig.svc.sendFailed());
    const std::string logs = sentLogs(1);
    EXPECT_EQ(QString::fromStdString(logs).section('\n', 0, 2),
              "[Unclean exit 0.0.9 (Build 7)]\n[Library] Saved <path redacted>\n[Current session 0.1.0 (Build 1)]");
    // The current run follows, up to the failure line of the first attempt.
    EXPECT_GT(QString::fromStdString(logs).indexOf("[Test] current run"), QString::fromStdString(logs).indexOf("[Current session"));
    EXPECT_TRUE(QString::fromStdString(logs).endsWith(kSendFailure + "stage=provider http_status=500"));
    EXPECT_EQ(logs.find(home.toStdString()), std::string::npos);

    // Right after a success: the cool-down.
    rig.svc.sendPendingReport(false);
    ASSERT_TRUE(sendDone());
    EXPECT_TRUE(rig.svc.sendFailed());
    EXPECT_TRUE(loggedLines().contains(kSendFailure + "stage=request code=cooldown"));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(DebugLogSvcSendTest, ManualSendWithNothingToSendIsMalformed) {
    // Not started: no current run, and no pending report.
    rig.svc.sendPendingReport(true);
    ASSERT_TRUE(sendDone());
    EXPECT_TRUE(rig.svc.sendFailed());
    EXPECT_TRUE(loggedLines().contains(kSendFailure + "stage=request code=malformed"));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DebugLogSvcSendTest, AHostileReportStaysWithinTheBodyLimit) {
    rig.cfg.setAutoSendCrashDebugLogs(false);
    // Quotes and control characters: six and two bytes each once in JSON.
    QString hostile;
    for (int i = 0; i < 600'000; ++i)
        hostile += (i % 3) ? QChar(u'"') : QChar(u'\x02');
    rig.putPending(hostile + "END");
    rig.svc.start();
    rig.svc.sendPendingReport(true);
    ASSERT_TRUE(sendDone());
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_LE(server.requests()[0].body.size(), static_cast<size_t>(DebugReportAPI::kMaxRequestBody));
    EXPECT_TRUE(QString::fromStdString(sentLogs()).contains("[Current session 0.1.0 (Build 1)]"));
    EXPECT_FALSE(rig.svc.sendFailed());
}

// The child side of the unclean-exit test: a run that logs and then either waits to be
// killed or quits in order. Does nothing unless the parent started this process for it.
TEST(DebugLogChild, Run) {
    const QString folder = qEnvironmentVariable("VESK_DEBUGLOG_CHILD_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by DebugLogUncleanExit";
    QTemporaryDir dir;
    Defaults defaults(dir.path() + "/defaults.json");
    Cfg cfg(defaults, dir.path());
    DebugReportAPI api(SupportEndpoint{}, defaults);
    ManualClock clock;
    DebugLogSvc svc(DebugLogSvc::Dependencies{DebugLogStore(folder), api, AppLogger::shared(), cfg, clock,
                                              VersionMgr::shared().label()});
    svc.start();
    AppLogger::log("[Test] child line one", LogLevel::info);
    AppLogger::log("[Test] child line two", LogLevel::error);
    QCoreApplication::processEvents();
    // On disk before the parent hears it is ready (the writer runs beside this thread).
    svc.waitForWrites();
    if (qEnvironmentVariable("VESK_DEBUGLOG_CHILD_END") == QLatin1String("quit")) {
        svc.recordCleanShutdown();
        return;
    }
    std::fputs("CHILD-READY\n", stdout);
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(1s);
}

TEST(DebugLogUncleanExit, AKilledRunBecomesThePendingReport) {
    QTemporaryDir dir;
    const QString folder = dir.path() + "/debug-logs";
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/tmp"));
    const auto runChild = [&](const QString& end) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VESK_DEBUGLOG_CHILD_FOLDER", folder);
        env.insert("VESK_DEBUGLOG_CHILD_END", end);
        // The child's own sandbox goes with ours, also when it is killed.
        env.insert("TMPDIR", dir.path() + "/tmp");
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::MergedChannels);
        child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DebugLogChild.Run"});
        return child;
    };

    auto killed = runChild("kill");
    QByteArray output;
    ASSERT_TRUE(waitUntil([&] {
        output += killed->readAll();
        return output.contains("CHILD-READY") || killed->state() == QProcess::NotRunning;
    }, 120s)) << output.toStdString();
    ASSERT_TRUE(output.contains("CHILD-READY")) << output.toStdString();
    ::kill(static_cast<pid_t>(killed->processId()), SIGKILL);
    ASSERT_TRUE(killed->waitForFinished(60'000));
    EXPECT_EQ(killed->exitStatus(), QProcess::CrashExit);

    // The next start, as the application makes it, finds the killed run's lines.
    {
        ServiceRig rig;
        DebugLogSvc svc(DebugLogSvc::Dependencies{DebugLogStore(folder), rig.api, AppLogger::shared(), rig.cfg, rig.clock,
                                                  VersionMgr::shared().label()});
        rig.cfg.setAutoSendCrashDebugLogs(false);
        svc.start();
        EXPECT_TRUE(svc.hasPendingReport());
        const auto pending = ServiceRig::read(folder + "/pending.json");
        ASSERT_TRUE(pending.has_value());
        EXPECT_TRUE(pending->logs.startsWith("[Unclean exit " + VersionMgr::shared().label() + "]\n")) << pending->logs.toStdString();
        const QStringList lines = messages(pending->logs);
        EXPECT_TRUE(lines.endsWith("[Test] child line two")) << pending->logs.toStdString();
        EXPECT_TRUE(lines.contains("[Test] child line one"));
        svc.recordCleanShutdown();
    }

    // A run that ends in order leaves nothing more to report.
    ASSERT_TRUE(QFile::remove(folder + "/pending.json"));
    auto quitting = runChild("quit");
    ASSERT_TRUE(quitting->waitForFinished(120'000));
    EXPECT_EQ(quitting->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(quitting->exitCode(), 0) << quitting->readAll().toStdString();
    ServiceRig rig;
    DebugLogStore store(folder);
    ASSERT_TRUE(store.beginSession("next").has_value());
    EXPECT_FALSE(QFile::exists(folder + "/pending.json"));
}

} // namespace
