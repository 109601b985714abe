// The scroll capture service on Xvfb with ScrollPageApp as the scrolled program in another
// process: the keys pressed through XTEST while a session runs, the refusal without X11,
// and whole captures through the capture coordinator as a user starts them.
#include "capture/CaptureMgr.h"
#include "capture/RegionOverlayWindow.h"
#include "capture/RegionSelectionView.h"
#include "capture/ScreenCaptureSvc.h"
#include "capture/ShutterSoundPlayer.h"
#include "capture/scroll/ScrollCaptureSvc.h"
#include "capture/scroll/view/ScrollControlPanel.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "platform/portal/PortalScreenSource.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11WheelScroller.h"
#include "platform/x11/XcbConnection.h"

#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/FakeNotificationServer.h"
#include "support/FakePortal.h"
#include "support/LogLines.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"
#include "support/ScrollPage.h"
#include "support/ScrollPageProcess.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// The page window covers x 120 to 759 and y 90 to 569. The other windows and the pointer moves in
// these tests are placed around these numbers, so a change here has to be checked against them.
const QRect kWindow(120, 90, 640, 480);

// Opens a connection of its own just for the query. 0 stands for both failures, no connection and
// no display in the list.
std::uint32_t firstDisplayId() {
    auto conn = x11::XcbConnection::open();
    if (!conn)
        return 0;
    auto displays = x11::queryDisplays(**conn);
    return displays && !displays->empty() ? displays->front().id : 0;
}

// Counts the lines that contain the text anywhere, so part of a message is enough and a line
// counts once however often it holds the text. Both fixtures empty the recent log in SetUp, which
// makes the number a count for the running test alone.
int countLogged(const QString& text) {
    int n = 0;
    for (const QString& line : loggedLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}

// These three lines tell which action a key triggered. The completion alone cannot: a continued
// session gives no answer yet, and a finished one looks the same whether a key or the countdown
// ended it.
const QString kFinishLine = QStringLiteral("[ScrollCapture] User requested completion using the currently stitched content");
const QString kCancelLine = QStringLiteral("[ScrollCapture] User cancelled scroll capture; waiting for the session to exit safely");
const QString kContinueLine = QStringLiteral("[ScrollCapture] User requested continued scrolling");

// One completion of the service, counted.
struct Answer {
    // Kept apart from the result because an empty result means two things: not answered yet, or
    // answered with nothing after a cancel. Counting also catches a completion that is called
    // twice.
    int calls = 0;
    std::optional<CaptureResult> result;
    // The returned closure writes through a pointer to this object, so an Answer must stay where
    // it is for as long as its completion may be called.
    ScrollCapture::Completion completion() {
        return [this](std::optional<CaptureResult> r) {
            ++calls;
            result = std::move(r);
        };
    }
};

// Drives the service directly, without the coordinator or the selection overlay: a test starts a
// page process, starts a session on that page's rectangle, presses real keys and then reads the
// answer, the log and the lines the page reports.
class ScrollCaptureSvcX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // The logger is shared by the whole process, so lines left by an earlier test would
        // otherwise be counted by countLogged.
        AppLogger::shared().setRecentLogs({});
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // scroller without checking it.
        auto scroller = x11::X11WheelScroller::open();
        ASSERT_TRUE(scroller);
        m_scroller = std::move(*scroller);
    }

    // The page in another process, shown and in front.
    std::unique_ptr<ScrollPageProcess> startPage(int lines) {
        // Returns null when the page never reports itself ready or cannot be made active, and the
        // unique_ptr drops the process object on the way out. Callers assert on the result before
        // they go on.
        auto app = std::make_unique<ScrollPageProcess>(QStringLiteral(VESK_SCROLL_PAGE_APP), QStringLiteral("text"), kWindow, lines);
        // The click that brings the page forward needs a window to land on, so this wait has to
        // come first.
        if (!app->awaitLine(QStringLiteral("ready")))
            return nullptr;
        if (!bringForward(app->pid(), QRectF(kWindow).center()))
            return nullptr;
        return app;
    }

    // Clicks a window until the window manager has made its process the active one, and
    // lets the manager finish that focus change (it clears and sets the active window
    // again for its focus events), so that a key pressed next counts for that window.
    bool bringForward(std::int64_t pid, const QPointF& at) {
        // Two waits are nested: the inner one gives each click up to 2 seconds to take effect, the
        // outer one clicks again if it did not. The last check repeats the question after the
        // window manager has settled, since the active window may have changed in the meantime.
        return waitUntil([&] {
            if (m_scroller->isProcessActive(pid))
                return true;
            m_input.click(at);
            return waitUntil([&] { return m_scroller->isProcessActive(pid); }, 2s);
        }) && XcbTestClient().settleWindowManager() && m_scroller->isProcessActive(pid);
    }

    // Sets only the tuning and leaves the rest of the environment at its defaults. Tests pass a
    // tuning when they need a longer review or a longer wait before the first capture.
    std::unique_ptr<ScrollCaptureSvc> makeService(ScrollSessionTuning tuning = {}) {
        ScrollCaptureEnvironment env;
        env.tuning = tuning;
        return std::make_unique<ScrollCaptureSvc>(std::move(env));
    }

    // Waits for exposure and not just for the object, because the panel and its native window
    // handle may each still be missing when the first polls run.
    static bool panelShown(const ScrollCaptureSvc& svc) {
        return waitUntil([&] {
            ScrollControlPanel* panel = svc.sessionWindow();
            return panel && panel->windowHandle() && panel->windowHandle()->isExposed();
        });
    }

    // The review starts only after the page has been scrolled to its end, hence the 120 seconds.
    // Session and panel are tested for null before use, as either may be absent during a poll, and
    // only the start of the label is compared.
    static bool reviewing(const ScrollCaptureSvc& svc) {
        return waitUntil(
            [&] {
                return svc.session() && svc.session()->isCompletionConfirmationActive() && svc.sessionWindow()
                       && svc.sessionWindow()->view()->statusLabel()->fullText().startsWith(QStringLiteral("Scroll complete"));
            },
            120s);
    }

    XTestInput m_input;
    // Used here only to ask which process is active; the fixture itself never scrolls with it.
    std::unique_ptr<SyntheticScroll> m_scroller;
};

// Covers a request that arrives while a session runs. The second caller must get its empty answer
// at once, and the first must stay unanswered until Escape ends its session.
TEST_F(ScrollCaptureSvcX11, SecondStartRaisesThePanelAndAnswersNothingAndEscapeCancels) {
    auto app = startPage(150);
    ASSERT_TRUE(app);
    auto svc = makeService();
    Answer first, second;
    svc->startSession(firstDisplayId(), kWindow, first.completion());
    ASSERT_TRUE(panelShown(*svc));
    // Remembered so that the check after the second start can tell the same session from a
    // replacement.
    ScrollSession* running = svc->session();
    ASSERT_TRUE(running);
    EXPECT_EQ(running->targetPid(), app->pid()) << "the owner of the window under the centre";

    svc->start(second.completion());
    // No wait comes before this check, so the completion has to run inside start() itself.
    EXPECT_EQ(second.calls, 1) << "answered at once";
    EXPECT_FALSE(second.result);
    EXPECT_EQ(countLogged(QStringLiteral("[ScrollCapture] Scroll capture session already active; ignoring the new request")), 1);
    EXPECT_EQ(svc->session(), running) << "the running session untouched";
    EXPECT_TRUE(svc->sessionWindow()->isVisible());
    EXPECT_EQ(first.calls, 0);

    m_input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    EXPECT_FALSE(first.result);
    EXPECT_EQ(countLogged(kCancelLine), 1);
    EXPECT_TRUE(app->awaitLine(QStringLiteral("key Escape"))) << "the raw monitor takes nothing from the target";
    // Once the answer has arrived, the session and its key monitors must already be gone; neither
    // check waits.
    EXPECT_FALSE(svc->hasSession());
    EXPECT_FALSE(svc->monitorsInstalled());
}

TEST_F(ScrollCaptureSvcX11, ReturnFinishesOnceAndLaterReturnsReachTheTarget) {
    auto app = startPage(150);
    ASSERT_TRUE(app);
    auto svc = makeService();
    Answer answer;
    svc->startSession(firstDisplayId(), kWindow, answer.completion());
    ASSERT_TRUE(panelShown(*svc));
    // Some content is stitched before the user is done.
    ASSERT_TRUE(waitUntil([&] { return svc->session() && svc->session()->frameCount() >= 2; }, 120s));
    // The page is the active window, so this key reaches both the page and the service's monitor.
    m_input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.calls == 1; }, 120s));
    ASSERT_TRUE(answer.result);
    EXPECT_EQ(answer.result->mode, CaptureMode::scroll);
    // One frame of this window is at most 480 rows high, so a greater height shows that rows from
    // a later frame were added.
    EXPECT_GT(answer.result->image.height(), kWindow.height());
    EXPECT_TRUE(app->awaitLine(QStringLiteral("key Return")));

    m_input.key(XK_Return);
    // Waiting until the page has read the second key puts the two counts below after its delivery;
    // checked right after the press, they would prove little.
    EXPECT_TRUE(app->awaitLine(QStringLiteral("key Return"))) << "the second Return goes to the target alone";
    EXPECT_EQ(countLogged(kFinishLine), 1);
    EXPECT_EQ(answer.calls, 1);
}

TEST_F(ScrollCaptureSvcX11, SpacePassesThroughUntilTheReviewWhereItContinues) {
    auto app = startPage(40);
    ASSERT_TRUE(app);
    ScrollSessionTuning tuning;
    tuning.completionConfirmationSeconds = 60; // the review waits for the keys
    auto svc = makeService(tuning);
    Answer answer;
    svc->startSession(firstDisplayId(), kWindow, answer.completion());
    ASSERT_TRUE(panelShown(*svc));
    // Pressed while the page is still being scrolled. The page must see it, and the log is checked
    // for it only once the review has begun.
    m_input.key(XK_space);
    EXPECT_TRUE(app->awaitLine(QStringLiteral("key Space")));

    ASSERT_TRUE(reviewing(*svc));
    EXPECT_EQ(countLogged(kContinueLine), 0) << "Space before the review only reached the target";
    m_input.key(XK_space);
    ASSERT_TRUE(waitUntil([&] { return countLogged(kContinueLine) == 1; }));
    // The continued capture finds the end again and reviews once more; Enter ends it.
    ASSERT_TRUE(waitUntil([&] { return svc->session() && !svc->session()->isCompletionConfirmationActive(); }));
    // This works only because of the wait above for the review to end. Without it, reviewing()
    // could return at once on the first review, and Enter would end that one instead.
    ASSERT_TRUE(reviewing(*svc));
    // The keypad's Enter has a keysym of its own, so this covers a different key from the Return
    // used in the other tests.
    m_input.key(XK_KP_Enter);
    ASSERT_TRUE(waitUntil([&] { return answer.calls == 1; }));
    EXPECT_TRUE(answer.result);
    EXPECT_EQ(countLogged(kFinishLine), 1);
}

// No key in the first two groups may act. That is not checked press by press but by the log counts
// at the end, where a single Escape, Space or Return that got through would show up.
TEST_F(ScrollCaptureSvcX11, KeysWithAModifierOrAnotherWindowInFrontDoNothing) {
    auto app = startPage(40);
    ASSERT_TRUE(app);
    ScrollSessionTuning tuning;
    tuning.completionConfirmationSeconds = 60;
    auto svc = makeService(tuning);
    Answer answer;
    svc->startSession(firstDisplayId(), kWindow, answer.completion());
    ASSERT_TRUE(panelShown(*svc));
    // During the review no wheel step brings the target back to the front.
    ASSERT_TRUE(reviewing(*svc));

    // Four modifiers times three keys make twelve presses, all sent while the page is in front.
    // Without a modifier they would cancel, continue and finish in turn.
    for (const Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        for (const std::uint32_t key : {std::uint32_t(XK_Escape), std::uint32_t(XK_space), std::uint32_t(XK_Return)})
            m_input.key(key, modifier);

    // A third application in front (another program that takes the keyboard): the keys are
    // its own.
    const QRect otherRect(kWindow.right() + 60, kWindow.top(), 320, 240);
    // Its left edge is at 759 + 60 = 819, as QRect::right() is the last column inside. The two
    // windows do not overlap, so the clicks that bring one forward cannot land on the other.
    ScrollPageProcess other(QStringLiteral(VESK_SCROLL_PAGE_APP), QStringLiteral("grid"), otherRect);
    ASSERT_TRUE(other.awaitLine(QStringLiteral("ready")));
    ASSERT_TRUE(bringForward(other.pid(), QRectF(otherRect).center()));
    // Active in the window manager's eyes is not yet focused in the program's: on a busy
    // machine keys sent in between would reach no window at all.
    ASSERT_TRUE(waitUntil([&] { return other.hasFocus(); }));
    m_input.key(XK_Escape);
    m_input.key(XK_space);
    m_input.key(XK_Return);
    // Return was sent last, so once it has been read the Escape and the Space before it have been
    // delivered too.
    EXPECT_TRUE(other.awaitLine(QStringLiteral("key Return"))) << "the third program had the keys";

    // The target in front again: the keys act. Every earlier press was read before this one.
    ASSERT_TRUE(bringForward(app->pid(), QRectF(kWindow).center()));
    m_input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return answer.calls == 1; }));
    EXPECT_TRUE(answer.result) << "not cancelled by an earlier Escape";
    // Exactly one finish line shows that the last Return ended the review, not its 60 second
    // countdown and not one of the earlier Returns.
    EXPECT_EQ(countLogged(kFinishLine), 1);
    EXPECT_EQ(countLogged(kCancelLine), 0);
    EXPECT_EQ(countLogged(kContinueLine), 0);
}

TEST_F(ScrollCaptureSvcX11, EscapeDuringTheStartWaitEndsBeforeAnyStream) {
    auto app = startPage(40);
    ASSERT_TRUE(app);
    ScrollSessionTuning tuning;
    tuning.initialCaptureDelay = 3s; // room for the key on a loaded machine
    auto svc = makeService(tuning);
    Answer answer;
    svc->startSession(firstDisplayId(), kWindow, answer.completion());
    ASSERT_TRUE(panelShown(*svc));
    m_input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return answer.calls == 1; }));
    EXPECT_FALSE(answer.result);
    // The two messages belong to the two ways of getting frames. With neither logged and no wheel
    // event at the page, the session ended inside its start delay.
    EXPECT_EQ(countLogged(QStringLiteral("[ScrollSession] Using SCStream frame capture")), 0);
    EXPECT_EQ(countLogged(QStringLiteral("falling back to per-frame screenshots")), 0);
    EXPECT_EQ(app->wheelEvents(), 0);
}

TEST_F(ScrollCaptureSvcX11, ChosenWindowGivesItsContentAreaAndTooSmallAWindowNothing) {
    XcbTestClient client;
    XcbTestClient::Options options;
    // The parent's process id makes the two windows belong to a running process other than the
    // test itself.
    options.pid = std::uint32_t(::getppid());
    const xcb_window_t big = client.show(XTestInput::toNative(QRectF(200, 150, 700, 500)), qRgb(200, 200, 200), QStringLiteral("Big"), options);
    // At 130 wide it stays under the 140 that a window needs to have a content area at all; its
    // height of 400 would be enough.
    const xcb_window_t small = client.show(XTestInput::toNative(QRectF(1000, 150, 130, 400)), qRgb(90, 90, 90), QStringLiteral("Small"), options);
    auto svc = makeService();

    const std::optional<QRectF> area = svc->contentArea(big);
    ASSERT_TRUE(area);
    QRectF frame;
    // A failed listing is replaced by an empty one, which leaves the frame empty and is caught by
    // the assertion after the loop.
    for (const WindowInfo& w : sessionScreenSource()->windows().value_or(std::vector<WindowInfo>{}))
        if (w.id == big)
            frame = QRectF(w.frame);
    ASSERT_FALSE(frame.isEmpty());
    // The window as the user sees it, decorations and all, without its top band (the title
    // bar goes with it) and a margin of 10 at each side; the bottom edge stays.
    EXPECT_EQ(area->bottom(), frame.bottom());
    // 2 % of a width of 700 would be 14, so the cap of 10 applies on both sides.
    EXPECT_EQ(area->left(), frame.left() + 10);
    EXPECT_EQ(area->right(), frame.right() - 10);
    // The top cut is 8 % of the frame's height, at least 38 and at most 64. For 500 rows that is
    // 40, but the title bar's height adds to the frame and depends on the window manager, so the
    // test accepts the whole range.
    EXPECT_GE(area->top() - frame.top(), 38);
    EXPECT_LE(area->top() - frame.top(), 64);
    EXPECT_GT(area->top(), 150) << "below the title bar";

    Answer answer;
    // The answer is checked without a wait: a window with no content area is refused inside the
    // call, before any session exists.
    svc->handleRegionSelection(RegionSelectionWindow::Result::window(small, firstDisplayId()), answer.completion());
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.result);
    EXPECT_EQ(countLogged(QStringLiteral("[ScrollCapture] Received .window result but could not resolve the content area")), 1);
    EXPECT_FALSE(svc->hasSession());

    // The other answers that start nothing.
    svc->handleRegionSelection(RegionSelectionWindow::Result::cmdScroll(firstDisplayId(), QRectF(200, 150, 300, 300)), answer.completion());
    svc->handleRegionSelection(std::nullopt, answer.completion());
    // One answer for each of the three refused selections, so no path leaves its caller waiting.
    EXPECT_EQ(answer.calls, 3);
    EXPECT_EQ(countLogged(QStringLiteral("[ScrollCapture] Unexpected .cmdScroll in internal startSession")), 1);
    EXPECT_FALSE(svc->hasSession());
}

// --- Through the capture coordinator -------------------------------------------------

class ScrollCaptureEndToEnd : public ::testing::Test {
protected:
    // Builds a real coordinator around test doubles for the host, the library and the sounds. The
    // selection window is real, so overlays open and take real input.
    void SetUp() override {
        AppLogger::shared().setRecentLogs({});
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<Defaults>(m_folder.filePath(QStringLiteral("defaults.json")));
        m_selection.setDefaults(m_defaults.get());
        m_selection.setSnapAreaScanner(nullptr);
        QDir().mkpath(m_folder.filePath(QStringLiteral("library")));
        m_library = std::make_unique<TestCaptureLibrary>(m_folder.filePath(QStringLiteral("library")));
        auto sound = std::make_unique<CountingShutterSound>();
        // The coordinator below is constructed with this player's raw pointer, so the player has
        // to exist first.
        m_shutter = std::make_unique<ShutterSoundPlayer>(std::move(sound), SystemClock::shared(), m_beeper);
        m_mgr = std::make_unique<CaptureMgr>(m_shutter.get());
        m_mgr->setHost(&m_host);
        m_mgr->setLibrary(m_library.get());
        m_mgr->setSelectionWindow(&m_selection);
        QObject::connect(m_mgr.get(), &CaptureMgr::captureActiveSent, [this](bool active) { m_sent.push_back(active); });
        // Puts the host window below the page, which ends at y 569, so that it does not cover the
        // rows to be captured.
        m_host.move(700, 900);
    }
    // A test that stops at a failed assertion can leave the overlay open. Finishing it with no
    // selection frees the screen for the next test.
    void TearDown() override {
        if (m_selection.isBusy())
            m_selection.finish(std::nullopt, false);
    }

    void showHost() {
        m_host.show();
        ASSERT_TRUE(waitUntil([&] { return m_host.isVisible() && m_host.windowHandle() && m_host.windowHandle()->isExposed(); }));
    }

    // Every overlay must have painted at least once before the tests send input; an empty list
    // means they have not been created yet.
    bool overlayShown() {
        return waitUntil([&] {
            if (m_selection.overlays().empty())
                return false;
            for (RegionOverlayWindow* o : m_selection.overlays())
                if (o->view()->paintCount() == 0)
                    return false;
            return true;
        });
    }

    QTemporaryDir m_folder{sandboxRoot() + QStringLiteral("/scroll-capture-XXXXXX")};
    std::unique_ptr<Defaults> m_defaults;
    RegionSelectionWindow m_selection;
    std::unique_ptr<TestCaptureLibrary> m_library;
    TestCaptureHost m_host;
    CountingBeeper m_beeper;
    std::unique_ptr<ShutterSoundPlayer> m_shutter;
    // Declared after the selection window, the library, the host and the shutter player, whose raw
    // pointers it holds. Members are destroyed in reverse order, so it goes before them.
    std::unique_ptr<CaptureMgr> m_mgr;
    std::vector<bool> m_sent;
    XTestInput m_input;
};

// The page name is used twice, for the page process and for the reference image, so both always
// show the same kind of page.
struct StartCase {
    const char* name;
    const char* page;
    bool ctrlDrag; // an area dragged with Ctrl held; else the scroll mode and a click
    int inset;     // of the dragged area inside the window
};

class ScrollCaptureStart : public ScrollCaptureEndToEnd, public testing::WithParamInterface<StartCase> {};

INSTANTIATE_TEST_SUITE_P(Starts, ScrollCaptureStart,
                         testing::Values(StartCase{"scroll_mode_click", "text", false, 0},
                                         StartCase{"ctrl_drag", "text", true, 20},
                                         // The whole window: the header once at the top, the footer once at the end.
                                         StartCase{"sticky_ctrl_drag", "sticky", true, 0}),
                         [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Each case starts the capture as a user would, lets it run to the end of the page without a key
// press and compares the delivered image with the page rendered in this process.
TEST_P(ScrollCaptureStart, PageScrollsToItsEndAndArrivesRowForRow) {
    const StartCase& c = GetParam();
    // Kind, width and line count must match those of the process started next, or the final
    // comparison has the wrong reference.
    const ScrollPage page(*ScrollPage::kindFromName(QLatin1String(c.page)), kWindow.width(), 120);
    ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), QLatin1String(c.page), kWindow, 120);
    ASSERT_TRUE(app.awaitLine(QStringLiteral("ready")));
    ScrollSessionTuning tuning;
    // Short enough for the test to wait it out, and the reason the phase is later expected to have
    // been reported twice.
    tuning.completionConfirmationSeconds = 2;
    ScrollCaptureEnvironment env;
    env.selection = &m_selection;
    env.tuning = tuning;
    ScrollCaptureSvc svc(std::move(env));
    m_mgr->setScrollCapture(&svc);
    showHost();
    // Parks the pointer off the page, so that the click case has to move onto it first.
    m_input.moveTo({1000, 1900});

    const QPointF inside = QRectF(kWindow).center();
    if (c.ctrlDrag) {
        m_mgr->start({CaptureMode::area, CaptureRequest::Source::mainWindow, std::nullopt});
        ASSERT_TRUE(overlayShown());
        // With an inset of 20 this is the rectangle from (140, 110) with a size of 600 x 440; with
        // 0 it is the whole window.
        const QRectF drag = QRectF(kWindow).adjusted(c.inset, c.inset, -c.inset, -c.inset);
        m_input.drag(drag.topLeft(), drag.bottomRight(), Qt::ControlModifier);
    } else {
        m_mgr->start({CaptureMode::scroll, CaptureRequest::Source::menuBar, std::nullopt});
        ASSERT_TRUE(overlayShown());
        // In scroll mode the overlay must look for areas to scroll, and the Ctrl gesture is off
        // because a plain choice already starts a scroll capture.
        EXPECT_EQ(m_selection.snapIntent, SnapIntent::scroll);
        EXPECT_FALSE(m_selection.enableCmdScroll);
        m_input.moveTo(inside);
        m_input.click(inside);
    }
    ASSERT_TRUE(waitUntil([&] { return svc.session() != nullptr; }));
    // Copied now because the expected image is worked out after the capture has arrived, when the
    // session may no longer exist.
    const QRectF area = svc.session()->rect();
    EXPECT_TRUE(QRectF(kWindow).contains(area));
    int countdown = 0;
    // Connected as soon as the session appears, well before the end of the page, so that the count
    // starts from the first step of the review.
    QObject::connect(svc.session(), &ScrollSession::phaseChanged, [&](const ScrollCapturePhase& p) {
        countdown += p.kind == ScrollCapturePhase::Kind::completionPending ? 1 : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return svc.sessionWindow() && svc.sessionWindow()->isVisible(); }));
    ScreenGrab grab;
    // This picture and the one of the result are saved to the working directory for a person to
    // look at; no check reads them back.
    grab.grabLogical(QGuiApplication::primaryScreen()->geometry())
        .save(QDir::current().filePath(QStringLiteral("scroll-capture-%1-panel.png").arg(QLatin1String(c.name))));

    ASSERT_TRUE(waitUntil([&] { return m_host.shown.has_value(); }, 300s)) << "the capture did not arrive";
    EXPECT_EQ(countdown, 2) << "the review counted down";
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    // Both images are brought to the same format, since QImage's comparison also takes the format
    // into account.
    const QImage image = m_host.shown->image.convertToFormat(QImage::Format_RGB32);
    image.save(QDir::current().filePath(QStringLiteral("scroll-capture-%1.png").arg(QLatin1String(c.name))));
    EXPECT_EQ(m_host.shown->mode, CaptureMode::scroll);
    EXPECT_FALSE(m_host.shown->isIncomplete);
    // The area's columns of the whole page, from the area's top at offset 0 to its bottom at
    // the page's end; no pixel of the panel or of anything else.
    const QImage whole = page.renderWhole().convertToFormat(QImage::Format_RGB32);
    // Turns screen coordinates into page coordinates. A session that keeps the ctrl_drag rectangle
    // at (140, 110) gives (20, 20) with a size of 600 x 440.
    const QRect a = area.toRect().translated(-kWindow.topLeft());
    // The rows outside the area are missing once above and once below, whatever the page's length.
    // In that example 480 - 440 = 40 rows go, 20 from the page's top and 20 from its end.
    const QImage expected = whole.copy(a.x(), a.y(), a.width(), whole.height() - (kWindow.height() - a.height()));
    EXPECT_EQ(image.size(), expected.size());
    EXPECT_TRUE(image == expected);
    EXPECT_EQ(m_library->entries.size(), 1u);
    // The coordinator belongs to the fixture and outlives the local service, so it must let go of
    // the pointer before the test returns.
    m_mgr->setScrollCapture(nullptr);
}

// The tests still run on an X server, so the lack of X11 is produced by handing out a portal
// screen source on a private bus. The mode must then be refused before an overlay opens.
TEST_F(ScrollCaptureEndToEnd, WithoutX11TheModeIsRefusedWithANotificationAndTheWindowBack) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    FakePortal portal(bus.address());
    ASSERT_TRUE(portal.isRegistered());
    FakeNotificationServer notifications(bus.connect(QStringLiteral("notifications")));
    ASSERT_TRUE(notifications.registered());
    const QDBusConnection client = bus.connect(QStringLiteral("client"));
    auto source = std::make_shared<PortalScreenSource>(client);
    // The coordinator, the selection window and the service all get this one source, so that none
    // of them works with the X11 session underneath.
    m_mgr->setScreenSource(source);
    m_mgr->setSessionBus(client);
    m_selection.setScreenSource(source);
    ScrollCaptureEnvironment env;
    env.source = source;
    env.selection = &m_selection;
    env.bus = client;
    ScrollCaptureSvc svc(std::move(env));
    m_mgr->setScrollCapture(&svc);
    showHost();

    m_mgr->start({CaptureMode::scroll, CaptureRequest::Source::menuBar, std::nullopt});
    // Even a refused capture reports itself active and then inactive; waiting for the second
    // signal means that the refusal is complete.
    ASSERT_TRUE(waitUntil([&] { return m_sent.size() == 2; }));
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    EXPECT_EQ(countLogged(QStringLiteral(
                  "[ScrollCapture] Accessibility and event synthesis permissions missing; automatic scrolling unavailable")),
              1);
    // The notification travels over the bus to the fake server, so it can arrive after the
    // coordinator is done and needs a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return !notifications.calls().empty(); }));
    EXPECT_EQ(notifications.calls().front().body, QStringLiteral("Scrolling capture needs an X11 session."));
    EXPECT_TRUE(waitUntil([&] { return m_host.isVisible(); })) << "the main window is back";
    EXPECT_FALSE(m_selection.isBusy()) << "no overlay for a capture that cannot run";
    EXPECT_FALSE(svc.hasSession());
    m_mgr->setScrollCapture(nullptr);
}

} // namespace
} // namespace vesk::test
