/*
 * Checks when a quit request hides the app and when it ends it, reading both the returned decision
 * and the newest log line, which names the cause. Flags set on a policy stay set for its later
 * calls, so the order of calls within a test matters and a case that needs clear flags builds a
 * new Policy. The power-off flag is the one that expires, and the manual clock steps right up to
 * its end.
 */
#include "app/shell/QuitPolicy.h"

#include "support/LogLines.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Decision = vesk::shell_model::QuitPolicy::Decision;

namespace {

// The clock and the tray flag are declared before the policy, which is built from them. The
// callback reads trayVisible through this at the time of asking, so a test can change the flag
// after construction, but a copied Policy would still read the original's flag.
struct Policy {
    vesk::test::ManualClock clock;
    bool trayVisible = true;
    vesk::shell_model::QuitPolicy policy{clock, [this] { return trayVisible; }};
    Policy() {
        QCoreApplication::processEvents();
        vesk::AppLogger::shared().setRecentLogs({});
    }
    // With no lines the index is -1, for which value() returns an empty string, so the comparison
    // fails instead of reading out of range.
    std::string lastLine() const {
        const QStringList lines = vesk::test::loggedLines();
        return lines.value(lines.size() - 1).toStdString();
    }
};

// As the log ring holds it: the arrow is reduced to ASCII like every other character.
std::string line(const char* text) { return vesk::sanitizeLogText(QString::fromUtf8(text)).toStdString(); }

} // namespace

TEST(QuitPolicy, AQuitRequestOnlyHidesUnlessTheTrayOrTheSystemAsks) {
    Policy p;
    // This has to be asked before any flag is set, since hiding is the answer only when no cause
    // to terminate is found.
    EXPECT_EQ(p.policy.shouldTerminate(), Decision::hide);
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] terminate: No currentAppleEvent or kAEQuitReason; treating as Cmd+Q"));

    EXPECT_EQ(p.policy.shouldTerminate(QStringLiteral("SIGTERM")), Decision::terminateNow);
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] terminate: quit reason matched (SIGTERM) → terminateNow"));
    EXPECT_EQ(p.policy.shouldTerminate(QStringLiteral("end of session")), Decision::terminateNow);

    p.policy.setQuitFromMenuBar();
    EXPECT_EQ(p.policy.shouldTerminate(), Decision::terminateNow);
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] terminate: forceQuit=false quitFromMenuBar=true → terminateNow"));

    // A new policy is needed because the first one keeps quitFromMenuBar=true, which would show in
    // the expected line.
    Policy updater;
    updater.policy.setForceQuit();
    EXPECT_EQ(updater.policy.shouldTerminate(), Decision::terminateNow);
    EXPECT_EQ(updater.lastLine(), line("[AppDelegate] terminate: forceQuit=true quitFromMenuBar=false → terminateNow"));
}

TEST(QuitPolicy, WithoutAVisibleTrayItemAQuitRequestIsTheTraysQuit) {
    Policy p;
    p.trayVisible = false;
    EXPECT_EQ(p.policy.shouldTerminate(), Decision::terminateNow);
    // The request itself sets the flag, which is why the line below reports quitFromMenuBar=true
    // although no one called the setter.
    EXPECT_TRUE(p.policy.quitFromMenuBar());
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] terminate: forceQuit=false quitFromMenuBar=true → terminateNow"));
}

TEST(QuitPolicy, APowerOffLetsRequestsThroughFor30SecondsAfterTheLatestAnnouncement) {
    Policy p;
    p.policy.handleWillPowerOff();
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] Received willPowerOffNotification; systemPowerOff=true (resets after 30s)"));
    p.clock.advance(10s);
    EXPECT_EQ(p.policy.shouldTerminate(), Decision::terminateNow);
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] terminate: systemPowerOff = true → terminateNow"));

    // A second announcement 20 s after the first moves the end to 50 s.
    p.clock.advance(10s);
    p.policy.handleWillPowerOff();
    // Now at 20 + 29 = 49 s: past the first announcement's end at 30 s, and 1 s short of the
    // second's at 50 s.
    p.clock.advance(29s);
    EXPECT_TRUE(p.policy.systemPowerOff());
    EXPECT_EQ(p.policy.shouldTerminate(), Decision::terminateNow);
    p.clock.advance(1s);
    EXPECT_FALSE(p.policy.systemPowerOff());
    EXPECT_EQ(p.lastLine(), line("[AppDelegate] System shutdown did not occur (cancelled); systemPowerOff reset"));
    EXPECT_EQ(p.policy.shouldTerminate(), Decision::hide);

    Policy once;
    once.policy.handleWillPowerOff();
    // One jump beyond the 30 s, with no request in between, also ends the power-off state.
    once.clock.advance(31s);
    EXPECT_EQ(once.policy.shouldTerminate(), Decision::hide);
}
