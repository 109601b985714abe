// Whether the screen can be read, the gate of a capture when it cannot, its alert (once per
// launch), the relaunch it offers and the settings banner, on a private session bus with and
// without a desktop portal.
#include "capture/CaptureMgr.h"
#include "capture/PermissionBanner.h"
#include "capture/ShutterSoundPlayer.h"
#include "platform/portal/PortalScreenSource.h"
#include "support/CountingBeeper.h"
#include "support/FakePortal.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/PrivateSessionBus.h"
#include "support/TestCaptureHost.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QGuiApplication>
#include <QPromise>
#include <QPushButton>
#include <QtCore/QFuture>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;
using Failure = ScreenAccessCheck::Failure;

// Takes the place of the alert dialog. It returns the preset answer at once, so no test waits on a
// dialog, and keeps a copy of each alert, which makes the size of shown the number of alerts
// presented. A test that wants something other than Cancel has to set answer before it starts the
// capture.
struct AnsweringAlertPresenter final : ScreenPermissionAlertPresenter {
    ScreenPermissionAlert::Response answer = ScreenPermissionAlert::Response::cancel;
    std::vector<ScreenPermissionAlert> shown;
    ScreenPermissionAlert::Response present(const ScreenPermissionAlert& alert) override {
        shown.push_back(alert);
        return answer;
    }
};

// Counts over everything logged so far, not just the current test's lines. Callers therefore take
// the count before they act and compare the difference.
int linesStartingWith(const QString& prefix) {
    int n = 0;
    for (const QString& line : loggedLines())
        n += line.startsWith(prefix) ? 1 : 0;
    return n;
}

// Gives nullopt when the check does not finish in time. The comparison in the test then fails,
// whereas calling result() on an unfinished future would block the whole run.
std::optional<ScreenAccessCheck> waitForCheck(QFuture<ScreenAccessCheck> future) {
    if (!waitUntil([&] { return future.isFinished(); }))
        return std::nullopt;
    return future.result();
}

class ScreenPermission : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
        // No desktop we know a settings page of: the alert offers no "Open Settings".
        qputenv("XDG_CURRENT_DESKTOP", "");
        m_connection = m_bus.connect(QStringLiteral("vesk-permission-test"));
    }

    // The coordinator of a session whose screen comes through the portal of this bus.
    std::unique_ptr<CaptureMgr> makeCoordinator() {
        auto mgr = std::make_unique<CaptureMgr>(&m_shutter);
        mgr->setHost(&m_host);
        mgr->setScreenSource(std::make_shared<PortalScreenSource>(m_connection));
        mgr->setSessionBus(m_connection);
        mgr->setPermissionAlertPresenter(&m_alert);
        mgr->setTimerFactory(&m_clock);
        // Quitting only counts, so the test process survives a relaunch and m_quits shows how
        // often it was asked for.
        mgr->setQuit([this] { ++m_quits; });
        QObject::connect(mgr.get(), &CaptureMgr::captureActiveSent, [this](bool active) { m_sent.push_back(active); });
        return mgr;
    }

    PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor, so the member starts from a name and SetUp
    // replaces it with the connection to the private bus.
    QDBusConnection m_connection{QString()};
    ManualClock m_clock;
    CountingBeeper m_beeper;
    ShutterSoundPlayer m_shutter{nullptr, m_clock, m_beeper};
    TestCaptureHost m_host;
    AnsweringAlertPresenter m_alert;
    std::vector<bool> m_sent;
    int m_quits = 0;
};

// The same source object is asked before and after a portal appears on the bus. The second answer
// has to change, so the first one must not be kept. A check without a failure compares equal to a
// default ScreenAccessCheck.
TEST_F(ScreenPermission, ProbeAsksTheSessionsScreenLayer) {
    const auto portalSource = std::make_shared<PortalScreenSource>(m_connection);
    EXPECT_EQ(waitForCheck(hasScreenRecordingPermission(nullptr, m_connection)), ScreenAccessCheck{Failure::noScreenLayer});
    EXPECT_EQ(waitForCheck(hasScreenRecordingPermission(portalSource, m_connection)), ScreenAccessCheck{Failure::portal})
        << "a bus without a portal";
    FakePortal portal(m_bus.address());
    ASSERT_TRUE(portal.isRegistered());
    EXPECT_EQ(waitForCheck(hasScreenRecordingPermission(portalSource, m_connection)), ScreenAccessCheck{})
        << "the portal answers; nothing is taken to find out";
    EXPECT_EQ(portal.callCount(), 0);
}

TEST_F(ScreenPermission, CapturesThatCannotReadTheScreenLogEachTimeAndAlertOnce) {
    auto mgr = makeCoordinator();
    m_host.show();
    const int missingBefore = linesStartingWith(QStringLiteral("[CaptureMgr] Screen recording permission missing; requesting user authorization"));
    const int probeBefore = linesStartingWith(QStringLiteral("[Permission] "));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        mgr->start({CaptureMode::area, CaptureRequest::Source::mainWindow, std::nullopt});
        // Each attempt sends two signals, true and then false: the first is over at 2 entries, the
        // second at 4. Without this wait the second start could run into an unfinished first
        // capture.
        ASSERT_TRUE(waitUntil([&] { return m_sent.size() == std::size_t(2 * attempt); }));
        EXPECT_TRUE(m_host.isVisible()) << "the main window is back in front";
    }
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(linesStartingWith(QStringLiteral("[CaptureMgr] Screen recording permission missing; requesting user authorization")),
              missingBefore + 2);
    // The second attempt adds its own line here as well. Only the alert is limited to once; the
    // check and its logging are not.
    EXPECT_EQ(linesStartingWith(QStringLiteral("[Permission] ")), probeBefore + 2);
    EXPECT_EQ(m_host.calls, (QStringList{"beginCapture(true)", "endCapture(foreground)", "beginCapture(true)", "endCapture(foreground)"}));

    // One alert, answered Cancel: nothing else happens.
    ASSERT_EQ(m_alert.shown.size(), 1u);
    EXPECT_TRUE(mgr->permissionAlertShownThisSession());
    EXPECT_FALSE(mgr->captureActive());
    EXPECT_EQ(m_quits, 0);
    // Only the return of what the cancelled captures freed is pending; after it, nothing.
    m_clock.advance(CaptureMgr::kFreedMemoryReturnDelay);
    EXPECT_EQ(m_quits, 0);
    EXPECT_EQ(m_clock.activeTimers(), 0u);
    // Its text says what failed here, and offers no settings page this desktop lacks.
    EXPECT_TRUE(m_alert.shown[0].informativeText.contains(QStringLiteral("desktop portal")));
    EXPECT_FALSE(m_alert.shown[0].offersOpenSettings);
}

// One alert is built per failure. The title and the advice to reopen are common to all three,
// while the explanation depends on the failure. That no settings page is offered rests on the
// desktop name that SetUp clears.
TEST_F(ScreenPermission, AlertTextsSayWhatFailedOnThisSystem) {
    for (Failure failure : {Failure::noScreenLayer, Failure::xServer, Failure::portal}) {
        const ScreenPermissionAlert alert = ScreenPermissionAlert::forFailure(failure);
        SCOPED_TRACE(alert.informativeText.toStdString());
        EXPECT_EQ(alert.messageText, QStringLiteral("Screen Recording Permission Required"));
        EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("quit and reopen Vesk")));
        EXPECT_FALSE(alert.informativeText.contains(QStringLiteral("macOS")));
        EXPECT_FALSE(alert.offersOpenSettings);
    }
    EXPECT_TRUE(ScreenPermissionAlert::forFailure(Failure::xServer).informativeText.contains(QStringLiteral("X server")));
}

TEST_F(ScreenPermission, QuitAndReopenStartsAnotherInstanceThenQuits) {
    // The "application" writes the arguments it was started with.
    const QString script = sandboxRoot() + QStringLiteral("/relaunch.sh");
    const QString written = sandboxRoot() + QStringLiteral("/relaunch-arguments");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script writes to a .part file and renames it once complete, so as soon as the final name
    // exists its content is whole. Waiting for the file alone would otherwise risk reading it half
    // written. The newline echo adds is why the test trims what it reads.
    file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(written).toUtf8());
    // Closing flushes what QFile still buffers, and Linux refuses to execute a file that is open
    // for writing, so this has to come before the relaunch.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    auto mgr = makeCoordinator();
    mgr->setRelaunchProgram(script);
    m_alert.answer = ScreenPermissionAlert::Response::quitAndReopen;
    mgr->start({CaptureMode::fullscreen, CaptureRequest::Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return m_alert.shown.size() == 1 && QFile::exists(written); }));
    QFile arguments(written);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(arguments.readAll().trimmed(), QByteArray("--after-exit-of ") + QByteArray::number(QCoreApplication::applicationPid()));

    // The two steps pin the delay from both sides: nothing at 399 ms, the quit at exactly 400 ms.
    m_clock.advance(399ms);
    EXPECT_EQ(m_quits, 0);
    m_clock.advance(1ms);
    EXPECT_EQ(m_quits, 1) << "0.4 s after the new instance started";
}

// Calls the relaunch directly, without a capture or an alert. The log line is expected as soon as
// the call returns, so a failed start has to be noticed synchronously. No timer may be left
// running, since it would quit the only instance there is.
TEST_F(ScreenPermission, RelaunchThatCannotStartKeepsThisInstance) {
    auto mgr = makeCoordinator();
    mgr->setRelaunchProgram(sandboxRoot() + QStringLiteral("/no-such-program"));
    const int before = linesStartingWith(QStringLiteral("[CaptureMgr] Relaunch failed: vesk.process code="));
    mgr->relaunchApplication();
    EXPECT_EQ(linesStartingWith(QStringLiteral("[CaptureMgr] Relaunch failed: vesk.process code=")), before + 1);
    EXPECT_EQ(m_clock.activeTimers(), 0u);
    m_clock.advance(1s);
    EXPECT_EQ(m_quits, 0);
}

TEST_F(ScreenPermission, BannerFollowsTheLastCheck) {
    std::vector<ScreenAccessCheck> answers{{Failure::portal}};
    int probes = 0;
    // The probe hands out the last entry of answers, so pushing another one changes what later
    // checks find. The futures are ready at once, yet the test still waits for the banner, whose
    // state may only change through the event loop.
    PermissionBanner banner([&] {
        ++probes;
        return QtFuture::makeReadyFuture(answers.back());
    });
    EXPECT_TRUE(banner.hasPermission()) << "nothing shows before a check";
    banner.show();
    ASSERT_TRUE(waitUntil([&] { return !banner.hasPermission(); })) << "checked when it comes on screen";
    EXPECT_TRUE(banner.recheckButton()->isVisible());
    EXPECT_FALSE(banner.openSettingsButton()->isVisible()) << "no settings page known for this desktop";

    banner.recheckButton()->click();
    // The first probe came from showing the banner, the second from the click. The answer is still
    // a failure, so the count is what proves that the button checked again.
    EXPECT_TRUE(waitUntil([&] { return probes == 2; }));

    // The user fixed it elsewhere and comes back: the banner goes without a Recheck.
    answers.push_back({});
    // The signal is emitted by hand, so the test needs no real change of focus. It causes the
    // third probe.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return banner.hasPermission(); }));
    EXPECT_EQ(probes, 3);
    EXPECT_FALSE(banner.recheckButton()->isVisible());
}

// There is no expectation here: the test passes if the late answer does not reach the destroyed
// banner, which would typically show as a crash.
TEST_F(ScreenPermission, BannerClosedWhileItsCheckRunsTakesNoAnswer) {
    // The settings window closing during a check: the answer arrives after the banner.
    QPromise<ScreenAccessCheck> promise;
    promise.start();
    auto banner = std::make_unique<PermissionBanner>([&] { return promise.future(); });
    banner->show();
    // The banner has to go before the result is added; the other way round, the answer could still
    // find it alive.
    banner.reset();
    promise.addResult(ScreenAccessCheck{Failure::portal});
    promise.finish();
    // Runs whatever finishing the promise has queued, while the test is still there to notice it.
    QCoreApplication::processEvents();
}

TEST_F(ScreenPermission, BannerOfAReadableScreenNeverShows) {
    int probes = 0;
    PermissionBanner banner([&] {
        ++probes;
        return QtFuture::makeReadyFuture(ScreenAccessCheck{});
    });
    bool shownSomething = false;
    // The flag latches: one failed check keeps it true, so a good check after it cannot hide the
    // failure.
    QObject::connect(&banner, &PermissionBanner::checked, [&](bool ok) { shownSomething = shownSomething || !ok; });
    banner.show();
    ASSERT_TRUE(waitUntil([&] { return probes == 1; }));
    // The probe count rises before its answer is handled. This lets a queued answer arrive, so the
    // expectations below do not pass merely for being too early.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shownSomething);
    EXPECT_FALSE(banner.recheckButton()->isVisible());
}

} // namespace
} // namespace vesk::test
