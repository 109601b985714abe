/*
 * Drives an UpdateMgr over a module and checks when it starts a check, when it installs by itself
 * and what it tells the user and the log. The feed is held open, so results come from the tests,
 * which call the module's user driver directly. The module's status reaches the manager through
 * the event loop, which is why settle() stands between such a call and the assertions. The manager
 * obtains the module from a factory, and `module` is usable after make() when the install can
 * update itself.
 */
#include "UpdateFixture.h"

#include "foundation/Localization.h"
#include "support/CountingBeeper.h"
#include "support/LogLines.h"
#include "support/TestAppBusyProbe.h"
#include "support/WaitUntil.h"
#include "update/UpdateMgr.h"

#include <QCoreApplication>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using CS = UpdateCheckStatus;

const char* const kPending = "[Update] A check or update is pending; preserving current progress";

class UpdateMgrTest : public test::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        // A feed that never answers keeps the module's check open for as long as a test needs.
        server.answerHeld("");
    }
    // The manager got the module by reference and does not own it, so it must go before the base
    // class destroys the module. The held feed request is let go in between.
    void TearDown() override {
        manager.reset();
        server.release();
        UpdateFixture::TearDown();
    }
    // Reset `manager` before calling this again: the new manager is built before the old one is
    // dropped, and the factory replaces the module that the old one still refers to.
    UpdateMgr& make(UpdateAvailability availability = UpdateAvailability::perUserInstall) {
        UpdateMgr::Config c;
        c.defaults = defaults.get();
        c.timers = &clock;
        c.busy = &busy;
        c.quit = &quit;
        c.beeper = &beeper;
        c.availability = availability;
        c.module = [this]() -> Tolvar& { return makeModule(); };
        c.version = "0.1.0";
        c.build = "1";
        manager = std::make_unique<UpdateMgr>(std::move(c));
        settle();
        return *manager;
    }
    // The second round picks up whatever the first may have left queued.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Matches whole lines, unlike countContaining(). Loops compare with a count taken beforehand,
    // since an earlier round may have logged the same line.
    int count(const QString& line) { return int(test::loggedLines().count(line)); }
    // Lines with typographic characters reach the log in ASCII; these are matched by their
    // ASCII parts.
    int countContaining(const QString& part) { return int(test::loggedLines().filter(part).size()); }

    test::TestAppBusyProbe busy;
    test::RecordingQuitControl quit;
    test::CountingBeeper beeper;
    std::unique_ptr<UpdateMgr> manager;
};

TEST_F(UpdateMgrTest, APendingModuleStatusBlocksEveryCheck) {
    // `put` brings the module into the pending status by calling its driver, without a feed
    // answer.
    const struct {
        const char* what;
        std::function<void(TolvarUserDriver&)> put;
    } cases[] = {
        {"update available", [](TolvarUserDriver& d) { d.onUpdateFound("0.2.0", QString("2")); }},
        {"downloading", [](TolvarUserDriver& d) { d.onDownloadProgress(0.5); }},
        {"ready to install", [](TolvarUserDriver& d) { d.onReadyToInstall(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateMgr& m = make();
        c.put(module->userDriver());
        settle();
        // The baselines are taken once the status has arrived, so a difference can come from
        // nothing but the two checks below.
        const CS before = m.checkStatus();
        const int pending = count(kPending);
        const size_t requests = server.requestCount();
        m.checkForUpdatesManually();
        m.backgroundCheckIfNeeded();
        // One new line is enough, so it does not matter whether both calls log it.
        EXPECT_GE(count(kPending), pending + 1);
        EXPECT_EQ(m.checkStatus(), before);
        EXPECT_EQ(server.requestCount(), requests);
        manager.reset();
    }
    // While the manager's own check runs, a manual check does nothing and says nothing.
    UpdateMgr& m = make();
    m.checkForUpdatesManually();
    EXPECT_EQ(m.checkStatus(), CS::checking());
    EXPECT_EQ(m.lastCheckFlow(), UpdateMgr::CheckFlow::manual);
    // The first check is still open here. The version line must occur as often as the check line,
    // which shows that the refused call logs neither.
    const int manual = count("[Update] Manual update check");
    m.checkForUpdatesManually();
    EXPECT_EQ(count("[Update] Manual update check"), manual);
    EXPECT_EQ(count("[Update] Current version: 0.1.0 (build 1)"), manual);
}

TEST_F(UpdateMgrTest, ThePeriodicCheckRunsOnlyAfterStartWithAutomaticUpdatesOn) {
    UpdateMgr& m = make();
    // With nothing stored the setting is on, so it is switched off first to make the next call a
    // real change.
    m.setAutoUpdateEnabled(false);
    m.setAutoUpdateEnabled(true);
    EXPECT_FALSE(m.hasAutoCheckTimer()) << "no timer before start()";
    EXPECT_EQ(defaults->boolValue(UpdateMgr::kAutoUpdateKey), true);

    m.setAutoUpdateEnabled(false);
    m.start();
    EXPECT_FALSE(m.hasAutoCheckTimer());
    EXPECT_EQ(count("[Update] Background update check skipped: autoUpdateEnabled=false"), 1);
    EXPECT_EQ(m.checkStatus(), CS::idle());

    m.setAutoUpdateEnabled(true);
    EXPECT_TRUE(m.hasAutoCheckTimer());
    // Whole lines are counted, so the longer "skipped" line from above is not mixed in. Switching
    // the setting on may itself start a check, hence the baseline.
    const int background = count("[Update] Background update check");
    clock.advance(UpdateMgr::kCheckInterval);
    settle();
    EXPECT_EQ(count("[Update] Background update check"), background + 1);
    EXPECT_EQ(m.lastCheckFlow(), UpdateMgr::CheckFlow::automatic);
    // The timer repeats.
    clock.advance(UpdateMgr::kCheckInterval);
    settle();
    EXPECT_EQ(count("[Update] Background update check"), background + 2);
}

TEST_F(UpdateMgrTest, TheOldInvertedSettingIsMigratedOnce) {
    // The old key said "disable", so its value is negated: a stored true gives false. In the third
    // case negation would give false too, but the current key's true is kept.
    const struct {
        const char* what;
        std::optional<bool> current, legacy;
        bool expected;
    } cases[] = {
        {"legacy disable, no current", std::nullopt, true, false},
        {"legacy enable, no current", std::nullopt, false, true},
        {"current wins over legacy", true, true, true},
        {"nothing stored", std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A file for each case keeps values stored by one round out of the next.
        defaults = std::make_unique<Defaults>(m_base.filePath(QString("d-%1.json").arg(c.what)));
        if (c.current)
            defaults->set(UpdateMgr::kAutoUpdateKey, *c.current);
        if (c.legacy)
            defaults->set(UpdateMgr::kLegacyDisableKey, *c.legacy);
        // Building the manager is enough to migrate. The old key has to be gone afterwards even
        // where the current one decided the outcome.
        EXPECT_EQ(make().autoUpdateEnabled(), c.expected);
        EXPECT_FALSE(defaults->object(UpdateMgr::kLegacyDisableKey).has_value());
        manager.reset();
    }
}

TEST_F(UpdateMgrTest, OnlyAnAutomaticCheckInstallsByItselfAndOnlyWhenIdle) {
    const struct {
        const char* what;
        bool automatic;
        bool busy;
        bool installs;
        const char* line;
    } cases[] = {
        {"automatic and idle", true, false, true,
         "[Update] Automatic update ready and app idle; installing and relaunching"},
        {"automatic and busy", true, true, false,
         "flow=auto, busy=true -> waiting for manual installation"},
        {"manual", false, false, false,
         "flow=manual, busy=false -> waiting for manual installation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fakes are shared by the rounds, so a quit or busy state from the previous case is
        // cleared here.
        quit.forceQuit = false;
        busy.busy = false;
        UpdateMgr& m = make();
        if (c.automatic)
            m.backgroundCheckIfNeeded();
        else
            m.checkForUpdatesManually();
        // Set after the check has started, so what counts is whether the app is busy when the
        // update becomes ready. For the second case this gives flow=auto, busy=true and no
        // installation.
        busy.busy = c.busy;
        const int lines = countContaining(c.line);
        module->userDriver().onReadyToInstall();
        settle();
        EXPECT_EQ(countContaining(c.line), lines + 1);
        // A forced quit is the visible sign that installation was started. The status reads
        // readyToInstall in either case.
        EXPECT_EQ(quit.forceQuit, c.installs);
        EXPECT_EQ(m.checkStatus(), CS::readyToInstall());
        manager.reset();
    }
    // The user's install while busy is refused with one beep and keeps the update waiting.
    UpdateMgr& m = make();
    module->userDriver().onReadyToInstall();
    settle();
    busy.busy = true;
    quit.forceQuit = false;
    m.installUpdateAndRelaunch();
    EXPECT_EQ(beeper.count, 1);
    EXPECT_FALSE(quit.forceQuit);
    EXPECT_EQ(count("[Update] Capture or unsaved edits are active; deferring installation"), 1);
    // Once the app is idle the same call goes through, and the beep count stays at 1.
    busy.busy = false;
    m.installUpdateAndRelaunch();
    EXPECT_TRUE(quit.forceQuit);
    EXPECT_EQ(beeper.count, 1);
}

TEST_F(UpdateMgrTest, TheManagersTimeOutComesFirstAndTheModulesReplacesIt) {
    UpdateMgr& m = make();
    m.checkForUpdatesManually();
    // Both time-outs fall due within this one advance. The manager's own ends the check at once,
    // while the module's status is still queued and replaces the text after settle().
    clock.advance(UpdateMgr::kCheckTimeout);
    EXPECT_EQ(m.checkStatus(), CS::error(localized("Check timeout, please try again later")));
    EXPECT_FALSE(m.isChecking());
    EXPECT_EQ(m.lastCheckFlow(), UpdateMgr::CheckFlow::none);
    settle();
    EXPECT_EQ(m.checkStatus(), CS::error(localized(Tolvar::kTimeoutText)));
    EXPECT_EQ(count(QString("[Update] Update check failed: ") + localized(Tolvar::kTimeoutText)), 1);
    // A manual check after an error is accepted again.
    module->userDriver().onUpToDate();
    settle();
    m.checkForUpdatesManually();
    EXPECT_EQ(m.checkStatus(), CS::checking());
}

TEST_F(UpdateMgrTest, TheSameResultTwiceIsLoggedOnceAndTheVersionKept) {
    UpdateMgr& m = make();
    EXPECT_EQ(m.availableVer(), QString());
    TolvarUserDriver& d = module->userDriver();
    d.onUpToDate();
    d.onUpToDate();
    settle();
    // The result line is logged when the result changes, the comparison line for each report: two
    // equal reports give one and two lines. No remote version is known yet, so both of its parts
    // read n/a.
    EXPECT_EQ(count("[Update] Update check result: upToDate"), 1);
    EXPECT_EQ(countContaining("[Update] Version comparison: local=0.1.0/1 remote=n/a/n/a"), 2);
    d.onUpdateFound("0.2.0", QString("2"));
    d.onErr(Error("x", 1, "gone"));
    settle();
    // The error that follows the found update does not clear the version.
    EXPECT_EQ(m.availableVer(), QString("0.2.0"));
}

TEST_F(UpdateMgrTest, ACopyThatCannotUpdateItselfNeverChecksAndSaysWhy) {
    // This path lies in the versions folder under root and counts as the per-user install. With
    // the same path but no feed the answer is noFeed, so the missing feed outweighs the location.
    const QString exe = m_base.filePath("app/versions/") + kOldName + "/bin/vesk";
    EXPECT_EQ(UpdateMgr::availabilityOf(exe, root, true), UpdateAvailability::perUserInstall);
    EXPECT_EQ(UpdateMgr::availabilityOf(exe, root, false), UpdateAvailability::noFeed);
    EXPECT_EQ(UpdateMgr::availabilityOf(QCoreApplication::applicationFilePath(), root, true),
              UpdateAvailability::otherCopy);
    EXPECT_EQ(UpdateMgr::availabilityOf("/usr/bin/env", root, true), UpdateAvailability::package);

    const struct {
        UpdateAvailability availability;
        const char* text;
    } cases[] = {
        {UpdateAvailability::otherCopy, "This copy of Vesk is not updated automatically."},
        {UpdateAvailability::package, "Updates come from your package manager."},
        {UpdateAvailability::noFeed, "This build has no update feed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        UpdateMgr& m = make(c.availability);
        m.start();
        EXPECT_FALSE(m.hasAutoCheckTimer());
        // The factory was not called: a copy that cannot update itself gets no module and so sends
        // no request.
        EXPECT_EQ(module, nullptr);
        // Counted after start(), so the one new line must come from the manual check.
        const int refused = count("[Update] Updates are not available for this install");
        m.checkForUpdatesManually();
        EXPECT_EQ(m.checkStatus(), CS::error(localized(c.text)));
        EXPECT_EQ(count("[Update] Updates are not available for this install"), refused + 1);
        EXPECT_EQ(server.requestCount(), 0u);
        manager.reset();
    }
}

} // namespace
} // namespace vesk
