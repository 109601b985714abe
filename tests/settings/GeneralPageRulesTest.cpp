// The General page's rules without a window: history-limit choices and captions, the
// watermark countdown, the update row's texts and the automatic update check.
#include "settings/GeneralPageRules.h"

#include "foundation/AppLogger.h"
#include "support/LogLines.h"
#include "support/settings/TestUpdatePort.h"

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

using Kind = UpdatePort::Status::Kind;

TEST(HistoryLimit, OptionsKeepTheStoredValueSelectable) {
    // Zero stands for no limit and comes last among the fixed choices. A negative stored value
    // adds no choice of its own, while a positive one outside the list is appended behind the
    // zero, not sorted in: 300 follows 0.
    const std::vector<qint64> fixed{50, 100, 200, 500, 1000, 0};
    // 2 to the power of 40 does not fit 32 bits, so a narrowing anywhere on the way to the label
    // would change its digits.
    const qint64 huge = qint64(1) << 40;
    const std::pair<qint64, std::vector<qint64>> cases[] = {
        {50, fixed},   {0, fixed}, {-5, fixed}, {1000, fixed},
        {300, {50, 100, 200, 500, 1000, 0, 300}}, {huge, {50, 100, 200, 500, 1000, 0, huge}},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(historyLimitOptions(stored), expected) << stored;
    EXPECT_EQ(historyLimitLabel(0), QStringLiteral("\u221E"));
    EXPECT_EQ(historyLimitLabel(huge), QStringLiteral("1099511627776"));

    for (qint64 unlimited : {qint64(0), qint64(-5)})
        EXPECT_EQ(historyLimitCaptionText(unlimited), QStringLiteral("Captures are kept indefinitely."));
    for (qint64 limited : {qint64(1), qint64(300), huge})
        EXPECT_EQ(historyLimitCaptionText(limited), QStringLiteral("Older captures are auto-deleted when over the limit."));
}

TEST(WatermarkCountdown, RoundsUpAndClamps) {
    // Part of a second counts as a whole one: 125.3 becomes 126, which is 02:06. The cap of 99:59
    // is applied after rounding, so 5999.5 becomes 6000 and then 99:59. Infinity of either sign
    // and NaN give 00:00, not the cap.
    const std::pair<double, const char*> cases[] = {
        {0.2, "00:01"},   {0, "00:00"},     {-5, "00:00"},  {6000, "99:59"}, {5999.5, "99:59"},
        {299.99, "05:00"}, {125.3, "02:06"}, {60, "01:00"},
        {std::numeric_limits<double>::infinity(), "00:00"}, {-std::numeric_limits<double>::infinity(), "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(formatPauseCountdown(seconds), QLatin1String(expected)) << seconds;
}

// A fixed present keeps the ages below independent of the day and the time zone the test runs in.
const QDateTime kNow = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

TEST(UpdateRowTexts, StatusTextForEveryState) {
    auto status = [](Kind kind, QString message = {}) {
        UpdatePort::Status s;
        s.kind = kind;
        s.message = std::move(message);
        return s;
    };
    const std::optional<QDateTime> none;
    struct Case {
        UpdatePort::Status status;
        std::optional<QDateTime> last;
        const char* expected;
    };
    // Ages are cut to whole units: 5 minutes and 20 seconds read as 5 min., and a date 90 seconds
    // ahead reads as "in 1 min.". A running check hides the date, an error's markup is passed
    // through as it is, and readyToInstall has no text here.
    const Case cases[] = {
        {status(Kind::idle), none, "Never checked"},
        {status(Kind::idle), kNow.addSecs(-42), "Last checked: 42 sec. ago"},
        {status(Kind::idle), kNow.addSecs(-5 * 60 - 20), "Last checked: 5 min. ago"},
        {status(Kind::idle), kNow.addDays(-3), "Last checked: 3 days ago"},
        {status(Kind::checking), kNow.addSecs(-42), "Checking..."},
        {status(Kind::upToDate), none, "Up to date"},
        {status(Kind::upToDate), kNow.addSecs(-2 * 3600), "Up to date \u00B7 2 hr. ago"},
        {status(Kind::upToDate), kNow.addSecs(90), "Up to date \u00B7 in 1 min."},
        {status(Kind::error, QStringLiteral("<b>timed out</b>")), none, "Error: <b>timed out</b>"},
        {status(Kind::readyToInstall), none, ""},
    };
    // The locale is passed in, so the wording of the ages does not follow the machine's language.
    for (const Case& c : cases)
        EXPECT_EQ(updateStatusText(c.status, c.last, kNow, QStringLiteral("en_US")), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(UpdateRowTexts, AgeOfTheLastCheckForTheLog) {
    EXPECT_EQ(lastUpdateCheckText(std::nullopt, kNow), QStringLiteral("never"));
    // 42.9 seconds are cut to 42, not rounded. A date three years of 365 days ahead gives minus 3
    // × 365 × 86400, so the log shows a negative age.
    EXPECT_EQ(lastUpdateCheckText(kNow.addMSecs(-42'900), kNow), QStringLiteral("42s ago"));
    EXPECT_EQ(lastUpdateCheckText(kNow.addSecs(3 * 365 * 86400), kNow), QStringLiteral("-94608000s ago"));
}

class AutomaticUpdateCheck : public ::testing::Test {
protected:
    // The logger is shared by the whole process, so lines left by an earlier test would otherwise
    // end up in the comparison.
    void SetUp() override { AppLogger::shared().setRecentLogs({}); }
    QStringList evaluate(const QString& trigger = QStringLiteral("opened")) {
        evaluateAutomaticUpdateCheck(port, trigger, [] { return kNow; });
        return test::loggedLines();
    }
    test::TestUpdatePort port;
};

TEST_F(AutomaticUpdateCheck, SkipsOrAsksByTheRules) {
    // The log keeps its lines in ASCII: the trigger's own characters arrive escaped.
    const QString evaluating = sanitizeLogText(QStringLiteral("[Update] Settings opened, Evaluating automatic update check (lastCheck=%1)"));
    struct Case {
        const char* what;
        bool autoUpdate;
        bool checking;
        std::optional<QDateTime> last;
        QStringList lines;
        int asks;
    };
    // The throttle compares against 300 seconds: 299.999 is still held back and logged as 299,
    // exactly 300 asks. A date ahead of the clock has a negative age, which is below 300 too, so
    // it is skipped. The "checking" row is 1000 seconds old, so the throttle cannot be what stops
    // it.
    const Case cases[] = {
        {"off", false, false, std::nullopt,
         {evaluating.arg(QStringLiteral("never")), "[Update] Automatic check skipped: autoUpdateEnabled=false"}, 0},
        {"checking", true, true, kNow.addSecs(-1000),
         {evaluating.arg(QStringLiteral("1000s ago")), "[Update] Automatic check skipped: a check is already running"}, 0},
        {"299 s", true, false, kNow.addMSecs(-299'999),
         {evaluating.arg(QStringLiteral("299s ago")), "[Update] Automatic check skipped: 5-minute throttle (last check 299s)"}, 0},
        {"300 s", true, false, kNow.addSecs(-300), {evaluating.arg(QStringLiteral("300s ago"))}, 1},
        {"no date", true, false, std::nullopt, {evaluating.arg(QStringLiteral("never"))}, 1},
        {"ahead of the clock", true, false, kNow.addSecs(3 * 365 * 86400),
         {evaluating.arg(QStringLiteral("-94608000s ago")), "[Update] Automatic check skipped: 5-minute throttle (last check -94608000s)"}, 0},
    };
    for (const Case& c : cases) {
        // Log lines and the port's counter pile up across the rows, so both start from nothing
        // before each one.
        AppLogger::shared().setRecentLogs({});
        port.backgroundChecks = 0;
        port.setAutoUpdateEnabled(c.autoUpdate);
        port.setChecking(c.checking);
        port.setLastCheck(c.last);
        EXPECT_EQ(evaluate(), c.lines) << c.what;
        EXPECT_EQ(port.backgroundChecks, c.asks) << c.what;
    }
}

} // namespace
} // namespace vesk
