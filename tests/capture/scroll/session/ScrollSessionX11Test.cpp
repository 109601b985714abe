// Whole scroll sessions on Xvfb against ScrollPageApp in another process: the wheel steps
// sent through XTEST, the activation of the scrolled program, and runs that scroll pages to
// their end and must equal the page painted in one piece, row for row.

#include "capture/ScreenCaptureSvc.h"
#include "capture/scroll/ScrollSession.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11WheelScroller.h"
#include "platform/x11/XcbConnection.h"

#include "LogLines.h"
#include "ManualClock.h"
#include "ScreenGrab.h"
#include "ScrollPage.h"
#include "ScrollPageProcess.h"
#include "WaitUntil.h"
#include "XTestInput.h"
#include "XcbTestClient.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include <set>

#include <unistd.h>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::ScrollStitcher::CaptureOutcome;
using vesk::test::ScrollPage;

namespace {

// The scrolled window's place on the root. It starts at x 120, y 90, so the tests can park the
// pointer at (20, 20) and have it outside. Its right() is 759 and not 760, as QRect counts the
// last pixel.
const QRect kWindow(120, 90, 640, 480);

// Opens a connection of its own for the query and drops it on return. No connection, a failed
// query and an empty list all give 0, which callers pass on to the session unchecked.
std::uint32_t firstDisplayId() {
    auto conn = x11::XcbConnection::open();
    if (!conn)
        return 0;
    auto displays = x11::queryDisplays(**conn);
    return displays && !displays->empty() ? displays->front().id : 0;
}

// Counts lines that contain the text, not occurrences, so a line with the text twice adds one. The
// log is shared by the whole process, so tests that check exact counts empty it first.
int countLogged(const QString& text) {
    int n = 0;
    for (const QString& line : test::loggedLines())
        n += line.contains(text) ? 1 : 0;
    return n;
}
bool logged(const char* text) { return countLogged(QString::fromUtf8(text)) > 0; }

// The real wheel, with each event's time on the session's clock and each activation
// request counted.
class RecordingScroll : public SyntheticScroll {
public:
    // Shares ownership of the real scroller but holds the clock by reference: the clock must
    // outlive this object.
    RecordingScroll(std::shared_ptr<SyntheticScroll> real, const SteadyClock& clock) : real(std::move(real)), clock(clock) {}
    bool isPermitted() override { return real->isPermitted(); }
    bool scrollAt(const QPoint& point, int clicks) override {
        // Recorded before the call is passed on, so the time is that of the request and an event
        // the real scroller refuses is listed too.
        events.push_back({clock.now(), clicks, point});
        return real->scrollAt(point, clicks);
    }
    std::optional<QPoint> pointerPosition() override { return real->pointerPosition(); }
    void movePointer(const QPoint& point) override { real->movePointer(point); }
    bool isProcessActive(std::int64_t pid) override { return real->isProcessActive(pid); }
    bool activateProcessWindow(std::int64_t pid, const QPoint& point) override {
        // Counts requests, whether or not the real scroller manages to bring the window forward.
        ++activations;
        return real->activateProcessWindow(pid, point);
    }

    struct Event {
        std::chrono::nanoseconds at;
        int clicks;
        QPoint point;
    };
    std::shared_ptr<SyntheticScroll> real;
    const SteadyClock& clock;
    std::vector<Event> events;
    int activations = 0;
};

// Gives null when the scroller cannot be opened; tests that call it directly assert on the pointer
// first.
std::shared_ptr<SyntheticScroll> realScroller() {
    auto scroller = x11::X11WheelScroller::open();
    return scroller ? std::shared_ptr<SyntheticScroll>(std::move(*scroller)) : nullptr;
}

// Waits in real time. An empty return means the limit passed. For run(), whose own result is an
// optional, that gives two layers: the outer says whether the run ended, the inner whether it gave
// an image.
template <typename T>
std::optional<T> awaitFuture(QFuture<T> future, std::chrono::milliseconds limit = 60s) {
    if (!test::waitUntil([&] { return future.isFinished(); }, limit))
        return std::nullopt;
    return future.result();
}

// Runs the event loop and a manual clock until the future finishes.
template <typename T>
std::optional<T> drive(test::ManualClock& clock, QFuture<T> future) {
    // Each pass adds at most 1 ms, so the bound of 100,000 passes caps a call at 100 s of manual
    // time. A future that never finishes gives nullopt and not a hang.
    for (int i = 0; i < 100'000 && !future.isFinished(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // Manual time stands still while a pool thread works; otherwise timers could fire before a
        // result that takes no manual time is in. The second look at the future keeps the clock at
        // the moment it finished, which the tests' exact times rely on.
        if (!future.isFinished() && QThreadPool::globalInstance()->activeThreadCount() == 0)
            clock.advance(1ms);
    }
    return future.isFinished() ? std::optional<T>(future.result()) : std::nullopt;
}

// Waits until the screen shows the page at this offset, pixel for pixel. Anything that covers part
// of the window makes it fail, so it is called before other windows are put on top. The grab is
// converted because QImage compares formats as well as pixels.
bool showsOffset(test::ScreenGrab& grab, const ScrollPage& page, int offset, const QRect& window) {
    const QImage expected = page.renderViewport(offset, window.height());
    return test::waitUntil([&] { return grab.grabLogical(window).convertToFormat(QImage::Format_RGB32) == expected; });
}

} // namespace

// Runs on manual time, so event times can be compared exactly, while the wheel events go to a real
// program. Frames for the registrar are painted here at the offset the program reports, which
// keeps screen timing out of the measure.
TEST(ScrollWheelX11Test, SmoothStepSendsMeasuredClicksInTenEventsOverTheCentre) {
    const ScrollPage page(ScrollPage::Kind::text, kWindow.width());
    test::ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), QStringLiteral("text"), kWindow);
    ASSERT_TRUE(app.awaitLine(QStringLiteral("ready")));
    test::ScreenGrab grab;
    ASSERT_TRUE(showsOffset(grab, page, 0, kWindow));
    test::XTestInput input;
    input.moveTo(QPointF(20, 20));
    const std::shared_ptr<SyntheticScroll> real = realScroller();
    ASSERT_TRUE(real && real->isPermitted());
    // Read after the pointer was parked outside the window, so that both the move to the centre
    // and the return can be seen.
    const std::optional<QPoint> pointerBefore = real->pointerPosition();

    test::ManualClock clock;
    auto recording = std::make_shared<RecordingScroll>(real, clock);
    ScrollSessionEnvironment env;
    // Clock and timers are the same object: advancing it in drive() both moves the recorded times
    // and fires the session's timers.
    env.clock = &clock;
    env.timers = &clock;
    env.scroller = recording;
    {
        // The block ends the session before the pointer's final place is compared. No target pid
        // is given.
        ScrollSession session(firstDisplayId(), kWindow, {}, std::nullopt, std::nullopt, {}, env);
        // The first frame is the base that the frame after the wheel step is registered against;
        // without it there is no advance to measure.
        ASSERT_EQ(drive(clock, session.registrar().processCapturedFrame(page.renderViewport(0, kWindow.height()), false)),
                  CaptureOutcome::appended);

        // The first step: one click, in the fifth event.
        const auto start = clock.now();
        ASSERT_EQ(drive(clock, session.scrollSmoothly()), SmoothScrollDelivery::allDelivered);
        // Slots that carry no click send nothing, so a step of one click shows up as a single
        // event and not ten.
        ASSERT_EQ(recording->events.size(), 1u);
        EXPECT_EQ(recording->events[0].clicks, 1);
        // Slots are 12 ms apart and start at 0, so the fifth is due at 4 * 12 = 48 ms.
        EXPECT_EQ(recording->events[0].at - start, 48ms);
        // Taken through QRectF, the centre is (440, 330). QRect's own center() works from right()
        // and bottom() and would give (439, 329).
        EXPECT_EQ(recording->events[0].point, QRectF(kWindow).center().toPoint());
        EXPECT_EQ(real->pointerPosition(), QRectF(kWindow).center().toPoint());
        // The program's line says the wheel event has reached it; asking for the offset earlier
        // could return the old one.
        ASSERT_TRUE(app.awaitLine(QStringLiteral("wheel")));
        const std::optional<int> first = app.offset();
        ASSERT_TRUE(first && *first > 0);
        ASSERT_TRUE(showsOffset(grab, page, *first, kWindow));

        // The measure of one click, checked by a second single click, makes the next step.
        ASSERT_EQ(drive(clock, session.registrar().processCapturedFrame(page.renderViewport(*first, kWindow.height()), false)),
                  CaptureOutcome::appended);
        session.noteStepAdvance(1, CaptureOutcome::appended, 0);
        EXPECT_EQ(session.pixelsPerClick(), double(*first));
        // One measure is not yet relied on: the step stays at one click until a second one
        // confirms it.
        ASSERT_EQ(session.nextStepClicks(), 1);
        ASSERT_EQ(drive(clock, session.scrollSmoothly()), SmoothScrollDelivery::allDelivered);
        ASSERT_TRUE(app.awaitLine(QStringLiteral("wheel")));
        const std::optional<int> checked = app.offset();
        // Two equal advances from 0 put the page at twice the first offset. This is the agreement
        // that settles the measure below.
        ASSERT_TRUE(checked && *checked == 2 * *first);
        ASSERT_TRUE(showsOffset(grab, page, *checked, kWindow));
        ASSERT_EQ(drive(clock, session.registrar().processCapturedFrame(page.renderViewport(*checked, kWindow.height()), false)),
                  CaptureOutcome::appended);
        session.noteStepAdvance(1, CaptureOutcome::appended, 1);
        EXPECT_TRUE(session.isClickMeasureSettled());
        const int clicks = session.nextStepClicks();
        std::printf("calibration text: %d px per click, step of %d clicks\n", *first, clicks);
        EXPECT_GT(clicks, 1);
        // A step may cover at most three quarters of the window, here 360 px, which leaves overlap
        // to register the next frame by. At 50 px per click, for example, 7 clicks (350 px) pass
        // and 8 (400 px) do not.
        EXPECT_LE(clicks * *first, 0.75 * kWindow.height());

        // Drops the two calibration events, so that index 0 is the first event of the large step.
        recording->events.clear();
        const auto second = clock.now();
        ASSERT_EQ(drive(clock, session.scrollSmoothly()), SmoothScrollDelivery::allDelivered);
        // The session was built with default tuning, so the default weights give the same spread
        // here. Tuning passed to the session would have to be used here too.
        const std::vector<int> spread = ScrollSession::spreadClicks(clicks, ScrollSessionTuning{}.smoothWheelWeights);
        std::size_t e = 0;
        // Here i walks the time slots and e the events sent. They part at each empty slot: an
        // event's time comes from i, its place in the list from e.
        for (std::size_t i = 0; i < spread.size(); ++i) {
            if (spread[i] == 0)
                continue;
            ASSERT_LT(e, recording->events.size());
            EXPECT_EQ(recording->events[e].at - second, std::chrono::milliseconds(12 * i)) << i;
            EXPECT_EQ(recording->events[e].clicks, spread[i]);
            ++e;
        }
        EXPECT_EQ(e, recording->events.size());
        // The program answers each click with a line of its own. All are read before the offset is
        // asked for, so that no click is still on its way.
        for (int i = 0; i < clicks; ++i)
            ASSERT_TRUE(app.awaitLine(QStringLiteral("wheel")));
        EXPECT_EQ(app.offset(), *checked + clicks * *first);
    }
    // The session put the pointer back where it found it.
    EXPECT_EQ(real->pointerPosition(), pointerBefore);
}

// Uses the system clock, since a real window has to come forward. The test's own window plays the
// other program, and its process id tells whether that one is in front.
TEST(ScrollWheelX11Test, ActivatesTheTargetOnceAndAgainOnlyAfterAnotherCameForward) {
    test::ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), QStringLiteral("text"), kWindow);
    ASSERT_TRUE(app.awaitLine(QStringLiteral("ready")));
    QWidget other;
    // right() is 759, so this window starts at x 799 and leaves the target uncovered.
    const QRect otherRect(kWindow.right() + 40, kWindow.y(), 200, 150);
    other.setGeometry(otherRect);
    other.show();
    // Where the server has it, not where Qt asked: a window manager that takes the window
    // late places it anew, perhaps over the target, and is asked for the place again.
    test::XcbTestClient server;
    ASSERT_TRUE(test::waitUntil([&] {
        if (!other.windowHandle() || !other.windowHandle()->isExposed())
            return false;
        // Server and Qt must agree: the server's answer shows where the window is, Qt's is what
        // the click below is aimed by.
        if (server.rootGeometry(static_cast<std::uint32_t>(other.winId())) == otherRect && other.geometry() == otherRect)
            return true;
        other.setGeometry(otherRect);
        return false;
    }));
    test::XTestInput input;
    const std::shared_ptr<SyntheticScroll> real = realScroller();
    ASSERT_TRUE(real);
    // Does nothing if this process is already active. Otherwise it clicks and allows 2 s for the
    // change before it clicks again, as activation comes some time after the click.
    const auto bringOtherForward = [&] {
        return test::waitUntil([&] {
            if (real->isProcessActive(::getpid()))
                return true;
            input.click(QRectF(other.geometry()).center());
            return test::waitUntil([&] { return real->isProcessActive(::getpid()); }, 2s);
        });
    };
    ASSERT_TRUE(bringOtherForward());

    auto recording = std::make_shared<RecordingScroll>(real, SystemClock::shared());
    ScrollSessionEnvironment env;
    env.scroller = recording;
    // The target's pid is what makes the session check for, and ask for, activation.
    ScrollSession session(firstDisplayId(), kWindow, {}, std::nullopt, app.pid(), {}, env);
    ASSERT_EQ(awaitFuture(session.scrollSmoothly()), SmoothScrollDelivery::allDelivered);
    EXPECT_EQ(recording->activations, 1);
    EXPECT_TRUE(session.didActivateTargetApp());
    EXPECT_TRUE(test::waitUntil([&] { return real->isProcessActive(app.pid()); }));

    // The target is still in front, so a second step must not ask again.
    ASSERT_EQ(awaitFuture(session.scrollSmoothly()), SmoothScrollDelivery::allDelivered);
    EXPECT_EQ(recording->activations, 1);

    ASSERT_TRUE(bringOtherForward());
    ASSERT_EQ(awaitFuture(session.scrollSmoothly()), SmoothScrollDelivery::allDelivered);
    // The session must look at who is active on each step: a flag set once at the first activation
    // would leave this at 1.
    EXPECT_EQ(recording->activations, 2);
    EXPECT_TRUE(test::waitUntil([&] { return real->isProcessActive(app.pid()); }));
}

// --- End to end ----------------------------------------------------------------------

struct EndToEndCase {
    // Becomes part of the test's name and of the saved picture's file name, so it must be unique
    // and hold only letters, digits and underscores.
    const char* name;
    ScrollPage::Kind kind;
    // 0 makes the test paint its page with 400 lines; the program is handed the 0 as it is.
    int lines;
    // Size of the scrolled area, whose top left corner stays that of kWindow. The width is also
    // the width the page is painted at.
    QSize size;
    bool ownWindowOver; // one of our windows covers a corner of the area
};

class EndToEnd : public testing::TestWithParam<EndToEndCase> {};

INSTANTIATE_TEST_SUITE_P(
    Pages, EndToEnd,
    testing::Values(EndToEndCase{"text", ScrollPage::Kind::text, 150, QSize(640, 480), false},
                    EndToEndCase{"grid", ScrollPage::Kind::grid, 0, QSize(640, 600), false},
                    EndToEndCase{"sticky", ScrollPage::Kind::sticky, 150, QSize(640, 480), false},
                    EndToEndCase{"repeated", ScrollPage::Kind::repeated, 0, QSize(640, 480), false},
                    EndToEndCase{"text_under_our_window", ScrollPage::Kind::text, 60, QSize(640, 480), true}),
    [](const testing::TestParamInfo<EndToEndCase>& info) { return std::string(info.param.name); });

TEST_P(EndToEnd, ScrollsThePageToItsEndAndEqualsItRowForRow) {
    const EndToEndCase& c = GetParam();
    const QRect window(kWindow.topLeft(), c.size);
    const ScrollPage page(c.kind, window.width(), c.lines > 0 ? c.lines : 400);
    const QString kindName = c.kind == ScrollPage::Kind::text       ? QStringLiteral("text")
                             : c.kind == ScrollPage::Kind::grid     ? QStringLiteral("grid")
                             : c.kind == ScrollPage::Kind::sticky   ? QStringLiteral("sticky")
                                                                    : QStringLiteral("repeated");
    test::ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), kindName, window, c.lines);
    ASSERT_TRUE(app.awaitLine(QStringLiteral("ready")));
    test::ScreenGrab grab;
    ASSERT_TRUE(showsOffset(grab, page, 0, window));
    QWidget ours;
    // Shown only after the page was checked on screen, as it would spoil that comparison. For the
    // 640x480 case it covers 160x90 from (128, 98).
    if (c.ownWindowOver) {
        ours.setGeometry(window.x() + 8, window.y() + 8, 160, 90);
        ours.show();
        // The session asks for these numbers to keep our windows out of the picture, so the window
        // must be listed before the run starts.
        ASSERT_TRUE(test::waitUntil([&] { return !ScreenCaptureSvc::ownWindowNumbers().empty(); }));
    }
    test::XTestInput input;
    input.moveTo(QPointF(20, 20));
    const std::shared_ptr<SyntheticScroll> real = realScroller();
    ASSERT_TRUE(real);
    const std::optional<QPoint> pointerBefore = real->pointerPosition();
    // Empties the log, so that the counts below speak of this run alone.
    AppLogger::shared().setRecentLogs({});

    ScrollSessionTuning tuning;
    tuning.completionConfirmationSeconds = 1; // the review's count is not what this test is about
    ScrollSessionEnvironment env;
    env.scroller = real;
    std::optional<CaptureResult> result;
    int steps = 0;
    std::optional<double> perClick;
    {
        ScrollSession session(firstDisplayId(), window, [] { return ScreenCaptureSvc::ownWindowNumbers(); }, std::nullopt,
                              app.pid(), tuning, env);
        // Each entry into the scrolling phase counts as a step; the number is printed and not
        // checked.
        QObject::connect(&session, &ScrollSession::phaseChanged, [&](const ScrollCapturePhase& p) {
            steps += p == ScrollCapturePhase::scrolling() ? 1 : 0;
        });
        // An empty answer means 300 s passed without an end. A run that ended with no image is
        // caught separately, after the block.
        const auto answer = awaitFuture(session.run(), 300s);
        ASSERT_TRUE(answer) << "the run did not end";
        result = *answer;
        // Copied out while the session still exists, for the report printed after it is gone.
        perClick = session.pixelsPerClick();
    }
    ASSERT_TRUE(result) << "the run gave nothing";
    EXPECT_EQ(result->mode, CaptureMode::scroll);
    const QImage image = result->image.convertToFormat(QImage::Format_RGB32);
    const QImage whole = page.renderWhole().convertToFormat(QImage::Format_RGB32);
    // Saved before the checks, so a failed comparison leaves the picture to look at in the working
    // directory.
    image.save(QDir::current().filePath(QStringLiteral("scroll-session-%1.png").arg(QString::fromLatin1(c.name))));

    // Steps the session could not confirm by overlap, as told by its log. They are reported but do
    // not fail the test by themselves.
    const int lost = countLogged(QStringLiteral("Fixed-step stitching")) + countLogged(QStringLiteral("Registration failed"));
    std::printf("end to end %s: %dx%d (page %dx%d), %s, incomplete %d, steps %d, %.1f px per click, steps without "
                "verified overlap %d\n",
                c.name, image.width(), image.height(), whole.width(), whole.height(),
                image == whole ? "row for row equal" : "differs", int(result->isIncomplete), steps,
                perClick.value_or(0), lost);
    if (image != whole) {
        // What the session saw and decided at each step is what tells a slow target from a
        // registration fault.
        for (const QString& line : test::loggedLines())
            if (line.contains(QStringLiteral("[ScrollSession]")))
                std::printf("  %s\n", qPrintable(line));
    }
    if (c.kind == ScrollPage::Kind::repeated) {
        // Identical rows cannot tell one offset from another: exact, or said to be incomplete.
        EXPECT_TRUE(image == whole || result->isIncomplete);
    } else {
        EXPECT_FALSE(result->isIncomplete);
        EXPECT_EQ(image.size(), whole.size());
        EXPECT_TRUE(image == whole);
    }
    // The log shows which way frames were taken. With our window over the area the stream is not
    // used and each frame is a screenshot, so this case covers the second path.
    if (c.ownWindowOver)
        EXPECT_GT(countLogged(QStringLiteral(
                      "[ScrollSession] SCStream frame capture unavailable; falling back to per-frame screenshots")),
                  0);
    else
        EXPECT_GT(countLogged(QStringLiteral("[ScrollSession] Using SCStream frame capture")), 0);
    EXPECT_EQ(real->pointerPosition(), pointerBefore);
}

TEST(ScrollSessionX11Test, AreaOutsideEveryDisplayEndsWithNothing) {
    AppLogger::shared().setRecentLogs({});
    ScrollSessionEnvironment env;
    env.scroller = realScroller();
    // One area lies off the screen, the other is on it but has no size. Both must end the run with
    // an empty result and not leave it waiting.
    for (const QRectF& rect : {QRectF(-5000, -5000, 400, 300), QRectF(100, 100, 0, 0)}) {
        ScrollSession session(firstDisplayId(), rect, {}, std::nullopt, std::nullopt, {}, env);
        const auto answer = awaitFuture(session.run());
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
    }
    // One line per area: both fail at the first frame, after the fallback to screenshots was tried
    // as well.
    EXPECT_EQ(countLogged(QStringLiteral("[ScrollSession] Failed to capture the first frame")), 2);
    EXPECT_EQ(countLogged(QStringLiteral("falling back to per-frame screenshots")), 2);
}

// The scrolled program goes away halfway: the run ends with what was stitched while it
// ran, marked incomplete, and nothing of what showed behind its window.
TEST(ScrollSessionX11Test, TargetExitingDuringTheRunKeepsTheStitchedPart) {
    // Painted in this process, so the expected rows are still at hand when the program has gone.
    const ScrollPage page(ScrollPage::Kind::text, kWindow.width(), 150);
    test::ScrollPageProcess app(QStringLiteral(VESK_SCROLL_PAGE_APP), QStringLiteral("text"), kWindow, 150);
    ASSERT_TRUE(app.awaitLine(QStringLiteral("ready")));
    test::ScreenGrab grab;
    ASSERT_TRUE(showsOffset(grab, page, 0, kWindow));
    AppLogger::shared().setRecentLogs({});
    ScrollSessionTuning tuning;
    tuning.completionConfirmationSeconds = 1;
    ScrollSessionEnvironment env;
    env.scroller = realScroller();
    ScrollSession session(firstDisplayId(), kWindow, [] { return ScreenCaptureSvc::ownWindowNumbers(); }, std::nullopt,
                          app.pid(), tuning, env);
    int scrolling = 0;
    QObject::connect(&session, &ScrollSession::phaseChanged, [&](const ScrollCapturePhase& p) {
        // Killed as the third step begins. Two steps are complete by then, which with the first
        // frame makes the 3 frames expected below.
        if (p == ScrollCapturePhase::scrolling() && ++scrolling == 3)
            app.kill();
    });
    const auto answer = awaitFuture(session.run(), 120s);
    ASSERT_TRUE(answer) << "the run did not end";
    ASSERT_TRUE(*answer);
    const QImage image = (*answer)->image.convertToFormat(QImage::Format_RGB32);
    const QImage whole = page.renderWhole().convertToFormat(QImage::Format_RGB32);
    image.save(QDir::current().filePath(QStringLiteral("scroll-session-target-exited.png")));
    EXPECT_TRUE((*answer)->isIncomplete);
    // More than the window's 480 rows proves that at least one step was stitched and the result is
    // not just the first frame.
    EXPECT_GT(image.height(), kWindow.height());
    // Compares with the top of the page, cut to the height reached. Rows from behind the closed
    // window would differ here.
    EXPECT_EQ(image, whole.copy(0, 0, whole.width(), image.height()));
    EXPECT_EQ(session.frameCount(), 3);
    EXPECT_TRUE(logged("[ScrollSession] Could not continue delivering scroll events; exporting frames stitched before "
                       "the failure: 3"));
}

// A GTK program leaves the pixel's fourth byte of its window as cairo drew it, 0 but for
// its anti-aliased text, and the server keeps it in the framebuffer it reads a root grab
// from. A scroll capture of the window is opaque all the same.
TEST(ScrollSessionX11Test, CaptureOfAGtkWindowIsOpaque) {
    test::XcbTestClient server;
    // The windows there before the start; the program's own is found below as one not in this
    // list.
    const std::vector<xcb_window_t> before = server.stacking();
    QProcess gtk;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No sound server: it stays on its page of waiting, which does not change.
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:/nonexistent"));
    gtk.setProcessEnvironment(environment);
    gtk.start(QStringLiteral("pavucontrol"), {});
    ASSERT_TRUE(gtk.waitForStarted()) << "pavucontrol (scripts/setup-deps) did not start";
    QRect window;
    // Takes a new window that is viewable and at least 200 px wide, which passes over small helper
    // windows. If several match, the last in the stacking list is used.
    ASSERT_TRUE(test::waitUntil([&] {
        for (xcb_window_t w : server.stacking())
            if (std::ranges::find(before, w) == before.end() && server.isViewable(w) &&
                server.rootGeometry(w).width() >= 200)
                window = server.rootGeometry(w);
        return !window.isEmpty();
    }, 20s));
    // Stays 8 px inside each edge: a window of 600x400 gives an area of 584x384.
    const QRect area = window.adjusted(8, 8, -8, -8);
    // The premise: the server's bytes under the window are not opaque.
    auto conn = x11::XcbConnection::open();
    ASSERT_TRUE(conn);
    // Repeats until the window is drawn, since the program paints some time after its window is
    // mapped. Without this premise the opacity check at the end would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] {
        xcb_connection_t* c = (*conn)->get();
        const auto image = x11::reply(xcb_get_image_reply, c,
                                      xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, (*conn)->root(), std::int16_t(area.x()),
                                                    std::int16_t(area.y()), std::uint16_t(area.width()),
                                                    std::uint16_t(area.height()), ~0u));
        if (!image)
            return false;
        const std::uint8_t* bytes = xcb_get_image_data(image.get());
        const int length = xcb_get_image_data_length(image.get());
        int transparent = 0;
        // At four bytes a pixel, index 3 is the fourth byte of the first pixel.
        for (int i = 3; i < length; i += 4)
            transparent += bytes[i] != 0xff;
        // length / 4 is the number of pixels, so length / 8 is half of them: more than half must
        // be other than opaque.
        return transparent > length / 8;
    }));

    ScrollSessionTuning tuning;
    tuning.completionConfirmationSeconds = 1;
    ScrollSessionEnvironment env;
    env.scroller = realScroller();
    ScrollSession session(firstDisplayId(), area, [] { return ScreenCaptureSvc::ownWindowNumbers(); }, std::nullopt,
                          std::nullopt, tuning, env);
    const auto answer = awaitFuture(session.run(), 120s);
    // The picture is already in the answer, so the program is ended before any assert can leave
    // the test.
    gtk.kill();
    gtk.waitForFinished();
    ASSERT_TRUE(answer && *answer) << "the run gave nothing";
    // Not converted to RGB32 as in the other tests: that format reads back as opaque whatever was
    // captured, and the count below could not fail.
    const QImage image = (*answer)->image;
    image.save(QDir::current().filePath(QStringLiteral("scroll-session-gtk.png")));
    int notOpaque = 0;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            notOpaque += qAlpha(image.pixel(x, y)) != 0xff;
            colours.insert(image.pixel(x, y));
        }
    EXPECT_EQ(notOpaque, 0);
    // The page does not scroll, so the wheel steps must add no rows and the result keeps the size
    // of one frame.
    EXPECT_EQ(image.size(), area.size());
    // A blank picture would be opaque as well; more than two colours shows that the window's
    // content was captured.
    EXPECT_GT(colours.size(), 2u) << "the window's text is missing";
}
