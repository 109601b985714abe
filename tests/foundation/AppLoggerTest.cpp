/*
 * Checks the legacy-text rewrite, the sanitiser, the logger and the error-chain formatter. The
 * logger tests share the single AppLogger::shared() instance, so each installs its own system-log
 * writer and empties the recent logs before it logs. Entries reach the recent logs only when the
 * GUI thread's event loop runs, which is why processEvents() stands between logging and checking.
 */
#include "foundation/AppLogger.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <thread>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// fromUtf16 without a length reads up to the first NUL, so the text must end in one and cannot
// carry one inside.
QString u(const char16_t* text) { return QString::fromUtf16(text); }

struct RewriteCase {
    QString input;
    QString expected;
};

class LegacyRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(LegacyRewrite, RewritesThenSanitises) {
    const RewriteCase& c = GetParam();
    EXPECT_EQ(sanitizeLogText(rewriteLegacyLogText(c.input)), c.expected);
}

// The case with an embedded NUL passes a length because u() would stop at that NUL. Its 8 counts
// the seven characters plus the literal's terminator, and both NULs are gone from the expected
// text.
INSTANTIATE_TEST_SUITE_P(
    Table, LegacyRewrite,
    ::testing::Values(
        // A matched prefix drops everything from the prefix on, details included.
        RewriteCase{u(u"[AppInstaller] 下載暫存搬移失敗: Error Domain=NSPOSIX code=2"),
                    "[AppInstaller] Download temporary file move failed [system details unavailable]"},
        // Text before the prefix stays.
        RewriteCase{u(u"x[Feedback] 創建工單: my secret title"), "x[Feedback] Creating ticket [content redacted]"},
        // Full-width comma and solidus belong to the prefixes.
        RewriteCase{u(u"[AppInstaller] 無法解析 ZIP 摘要，拒絕解壓縮 (zip)"), "[AppInstaller] Archive rejected: invalid summary"},
        RewriteCase{u(u"[AppInstaller] 簽章／來源驗證失敗: bad"),
                    "[AppInstaller] Signature or source verification failed [system details unavailable]"},
        // After a prefix match the phrase table is not applied.
        RewriteCase{u(u"獲取到 [Feedback] 評論已添加: x"), u(u"\\u{7372}\\u{53d6}\\u{5230} [Feedback] Comment added [content redacted]")},
        // Phrases apply in order, each to every occurrence.
        RewriteCase{u(u"[Feedback] 獲取到 12 個工單"), "[Feedback] Loaded 12 tickets"},
        RewriteCase{u(u"[Updater] 當前版本: 1.2 當前版本: 1.3"), "[Updater] Current version: 1.2 Current version: 1.3"},
        RewriteCase{u(u"[Installer] lsregister 結束碼 3"), "[Installer] lsregister exit code=3"},
        // Typographic characters become ASCII before escaping, never escapes.
        RewriteCase{u(u"a → b — c … 3 × 4 ≤ 5"), "a -> b - c ... 3 x 4 <= 5"},
        // Non-ASCII is escaped; NUL disappears; control characters pass.
        RewriteCase{u(u"café"), "caf\\u{e9}"},
        RewriteCase{QString::fromUcs4(U"smile \U0001F600"), "smile \\u{1f600}"},
        RewriteCase{QString::fromUtf16(u"a\0b\nc\td", 8), "ab\nc\td"},
        RewriteCase{QString(), QString()}));

TEST(AppLogger, LevelsMapToSystemLogTypes) {
    EXPECT_EQ(AppLogger::systemLogType(LogLevel::info), SystemLogType::info);
    EXPECT_EQ(AppLogger::systemLogType(LogLevel::success), SystemLogType::info);
    EXPECT_EQ(AppLogger::systemLogType(LogLevel::warning), SystemLogType::defaultType);
    EXPECT_EQ(AppLogger::systemLogType(LogLevel::error), SystemLogType::error);
}

TEST(AppLogger, OnlyWarningsAndErrorsReachTheSystemLogButAllReachTheRing) {
    AppLogger& logger = AppLogger::shared();
    std::vector<std::pair<SystemLogType, QString>> written;
    // The writer holds a reference to the local vector, while the logger outlives this test. It is
    // therefore replaced by an empty one at the end; otherwise a later warning would write into a
    // destroyed vector.
    logger.setSystemLogWriter([&](SystemLogType type, const QString& record) { written.emplace_back(type, record); });
    logger.setRecentLogs({});

    AppLogger::log("[Test] info", LogLevel::info);
    AppLogger::log("[Test] success", LogLevel::success);
    AppLogger::log(u(u"[Test] warn é"), LogLevel::warning);
    AppLogger::log("[Test] error", LogLevel::error);
    QCoreApplication::processEvents();

    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].first, SystemLogType::defaultType);
    // "[MM/dd HH:mm:ss.SSS] line"
    EXPECT_TRUE(QRegularExpression(R"(^\[\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d\] \[Test\] warn \\u\{e9\}$)")
                    .match(written[0].second).hasMatch())
        << written[0].second.toStdString();
    EXPECT_EQ(written[1].first, SystemLogType::error);

    ASSERT_EQ(logger.recentLogs().size(), 4u);
    EXPECT_EQ(logger.recentLogs()[0].msg, "[Test] info");
    // The ring keeps the sanitised text without the time stamp that the system log record carries.
    EXPECT_EQ(logger.recentLogs()[2].msg, "[Test] warn \\u{e9}");
    EXPECT_EQ(logger.recentLogs()[3].level, LogLevel::error);
    logger.setSystemLogWriter([](SystemLogType, const QString&) {});
}

TEST(AppLogger, RingKeepsTheNewest200) {
    AppLogger& logger = AppLogger::shared();
    logger.setSystemLogWriter([](SystemLogType, const QString&) {});
    logger.setRecentLogs({});
    for (int i = 0; i < 201; ++i)
        AppLogger::log(QStringLiteral("[Test] line %1").arg(i), LogLevel::info);
    QCoreApplication::processEvents();
    ASSERT_EQ(logger.recentLogs().size(), 200u);
    EXPECT_EQ(logger.recentLogs().front().msg, "[Test] line 1");
    EXPECT_EQ(logger.recentLogs().back().msg, "[Test] line 200");
}

TEST(AppLogger, LogFromAnotherThreadLandsOnTheGuiThread) {
    AppLogger& logger = AppLogger::shared();
    logger.setSystemLogWriter([](SystemLogType, const QString&) {});
    logger.setRecentLogs({});
    std::thread worker([] { AppLogger::log("[Test] from worker", LogLevel::info); });
    // After the join, log() has returned on the worker, so an empty ring shows that the entry is
    // waiting for this thread's event loop and not that the worker was slow.
    worker.join();
    EXPECT_TRUE(logger.recentLogs().empty()); // not appended before the GUI thread runs
    QCoreApplication::processEvents();
    ASSERT_EQ(logger.recentLogs().size(), 1u);
    EXPECT_EQ(logger.recentLogs()[0].msg, "[Test] from worker");
}

TEST(DescribeErrorChain, Table) {
    EXPECT_EQ(describeErrorChain(nullptr), "none");

    const Error permission("posix", 13);
    const Error write = Error("vesk.file", 512).causedBy(permission);
    EXPECT_EQ(describeErrorChain(write), "vesk.file code=512; caused by posix code=13");

    Error four = Error("d4", 4);
    Error three = Error("d3", -3).causedBy(four);
    Error two = Error("d2", 2).causedBy(three);
    Error one = Error(u(u"dé"), 1).causedBy(two);
    EXPECT_EQ(describeErrorChain(one), "d\\u{e9} code=1; caused by d2 code=2; caused by d3 code=-3");
}

} // namespace
