// The logs page's text and what its send button and status line show. The test runs in
// the time zone Asia/Kolkata (UTC+05:30), so local clock times differ from UTC ones.
#include "settings/DebugSendState.h"
#include "settings/LogText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

// The rows below name only the inputs that matter to them; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk {
namespace {

// The times are given in UTC on one fixed date. The id is random, so no expected text may depend
// on it.
LogEntry entry(LogLevel level, int h, int m, int s, const QString& msg) {
    return {QUuid::createUuid(), QDateTime(QDate(2026, 3, 1), QTime(h, m, s), QTimeZone::utc()), level, msg};
}

TEST(LogText, NewestFirstWithLocalClockTimeAndLevelMarks) {
    // The ring runs from oldest to newest and the text reverses it by position, not by time:
    // "done" at 00:00:00 was added last and so comes first, above the line from 23:59:59.
    const std::vector<LogEntry> ring = {entry(LogLevel::debug, 3, 35, 1, QStringLiteral("first")),
                                        entry(LogLevel::info, 3, 35, 2, QStringLiteral("second")),
                                        entry(LogLevel::warning, 3, 35, 3, QStringLiteral("third")),
                                        entry(LogLevel::error, 23, 59, 59, QStringLiteral("<b>markup</b>")),
                                        entry(LogLevel::success, 0, 0, 0, QStringLiteral("done"))};
    // Each clock time is the UTC time plus 5:30. So 03:35:01 becomes 09:05:01, and 23:59:59 passes
    // midnight to 05:29:59, with no date shown. The last line has no newline after it.
    EXPECT_EQ(logText(ring), QStringLiteral("\u2705 05:30:00 done\n"
                                            "\u274C 05:29:59 <b>markup</b>\n"
                                            "\u26A0\uFE0F 09:05:03 third\n"
                                            "\u2139\uFE0F 09:05:02 second\n"
                                            "\U0001F50D 09:05:01 first"));
    EXPECT_EQ(logText({}), QString());
}

TEST(LogText, MessagesPassUnchanged) {
    // The null character is added as a QChar of its own. The rest mixes direction overrides,
    // markup and a line break, so a single entry can take up two lines of the text.
    const QString odd = QString(QChar(0)) + QStringLiteral("\u202Eevil\u202C <img src=x> \n second line");
    const QString text = logText({entry(LogLevel::info, 0, 0, 0, odd)});
    EXPECT_TRUE(text.endsWith(odd));
}

TEST(DebugSendState, ButtonAndStatusRows) {
    using Tone = DebugSendState::Tone;
    // An empty status stands for no status line at all. The field what serves only to name the row
    // in a failure.
    struct Case {
        const char* what;
        DebugSendInputs in;
        QString toolTip;
        bool enabled;
        QString status;
        Tone tone;
    };
    const QString idleTip = QStringLiteral("Send debug logs");
    // Rows that set two competing inputs fix which one wins. Status and button are decided
    // separately: with sentCode 1 and sendFailed the status reports the code, but the button stays
    // disabled because there are neither logs nor a pending report. A cooldown disables the button
    // and replaces its tool tip with the seconds left, so 60 reads "60s". The named initialisers
    // must follow the order in which the fields are declared, or the table does not compile.
    const Case cases[] = {
        {"nothing to send", {}, idleTip, false, {}, Tone::secondary},
        {"logs to send", {.hasLogs = true}, idleTip, true, {}, Tone::secondary},
        {"a pending report with an empty ring", {.hasPendingReport = true}, idleTip, true,
         QStringLiteral("Crash logs are waiting to be sent."), Tone::secondary},
        {"sending", {.isSending = true, .hasLogs = true}, QStringLiteral("Sending..."), false, {}, Tone::secondary},
        {"sending wins over the cooldown", {.isSending = true, .cooldownSeconds = 30, .hasLogs = true},
         QStringLiteral("Sending..."), false, {}, Tone::secondary},
        {"sent, cooling down", {.sentCode = 4711, .cooldownSeconds = 60, .hasLogs = true}, QStringLiteral("60s"), false,
         QStringLiteral("Debug logs sent. Code: 4711"), Tone::success},
        {"sent, cooled down", {.sentCode = 4711, .hasLogs = true}, idleTip, true,
         QStringLiteral("Debug logs sent. Code: 4711"), Tone::success},
        {"the sent code wins over a failure", {.sentCode = 1, .sendFailed = true}, idleTip, false,
         QStringLiteral("Debug logs sent. Code: 1"), Tone::success},
        {"failed, report kept", {.sendFailed = true, .hasPendingReport = true}, idleTip, true,
         QStringLiteral("Failed to send debug logs. Pending crash logs are kept for retry."), Tone::failure},
        {"one second left", {.cooldownSeconds = 1, .hasLogs = true}, QStringLiteral("1s"), false, {}, Tone::secondary},
    };
    // The checks are EXPECTs, so one failing row does not hide the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DebugSendState state = debugSendState(c.in);
        EXPECT_EQ(state.buttonToolTip, c.toolTip);
        EXPECT_EQ(state.buttonEnabled, c.enabled);
        EXPECT_EQ(state.status, c.status);
        EXPECT_EQ(state.tone, c.tone);
    }
}

} // namespace
} // namespace vesk
