/*
 * Runs the first-launch step on a manual clock, once per table row, and checks the stored key, the
 * number of windows opened and the log line about a received URL. Each row schedules the step
 * first, then hands in its URL, and only then moves the clock to the deadline, so the URL arrives
 * while the step is still waiting. Every row has its own defaults file, clock and handler; the log
 * ring belongs to the process and has to be emptied between rows.
 */
#include "app/shell/FirstLaunchSettings.h"
#include "app/shell/URLCommandHandler.h"

#include "foundation/Defaults.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingState.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vesk::shell_model::FirstLaunchSettings;

TEST(FirstLaunchSettings, ARoutedURLSkipsTheWindowAndWritesTheKeyARejectedOneDoesNot) {
    const QString skip = QStringLiteral("[AppDelegate] URL command received at launch; skipping first-launch Settings");
    const QString key = QString::fromLatin1(FirstLaunchSettings::kKey);
    struct Case {
        const char* name;
        QString url;
        bool settingsAvailable;
        bool keyWritten;
        int windowsOpened;
    };
    const Case cases[] = {
        {"routed", QStringLiteral("vesk://capture?mode=fullscreen"), false, true, 0},
        {"routed, window available", QStringLiteral("vesk://capture?mode=fullscreen"), true, true, 0},
        // Refused before routing: it does not count.
        {"oversized", QStringLiteral("vesk://capture?") + QString(9000, QLatin1Char('a')), false, false, 0},
        {"none, window available", {}, true, true, 1},
        // Without a settings window the step cannot finish; the next launch tries again.
        {"none", {}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Log lines still queued from the previous row must land before the ring is emptied, or
        // this row would count them.
        QCoreApplication::processEvents();
        vesk::AppLogger::shared().setRecentLogs({});
        // The random name gives a store without the key; a key left by another row would keep
        // schedule() from doing anything.
        vesk::Defaults defaults(vesk::test::sandboxRoot() + QStringLiteral("/first-") + QUuid::createUuid().toString(QUuid::Id128) +
                                QStringLiteral(".json"));
        vesk::test::ManualClock clock;
        vesk::test::TestRecordingState recording;
        vesk::shell_model::URLCommandHandler urls(clock, [](const vesk::CaptureRequest&) {}, recording);
        QObject context;
        int opened = 0;
        std::function<void()> open;
        if (c.settingsAvailable)
            open = [&] { ++opened; };
        FirstLaunchSettings::schedule(defaults, clock, urls, &context, open);
        if (!c.url.isEmpty())
            urls.handle(c.url);
        QCoreApplication::processEvents();
        // The deadline is 499 + 1 = 500 ms. Even a URL routed at once leaves the key unwritten
        // until then.
        clock.advance(499ms);
        EXPECT_FALSE(defaults.boolValue(key));
        clock.advance(1ms);
        EXPECT_EQ(defaults.boolValue(key), c.keyWritten);
        EXPECT_EQ(opened, c.windowsOpened);
        EXPECT_EQ(vesk::test::loggedLines().count(skip), urls.didReceiveURLDuringLaunch() ? 1 : 0);

        // Once written, later launches schedule nothing.
        FirstLaunchSettings::schedule(defaults, clock, urls, &context, open);
        // Rows that left the key unwritten end with exactly one timer waiting, the one for the new
        // attempt.
        EXPECT_EQ(clock.activeTimers(), c.keyWritten ? 0u : 1u);
    }
}
