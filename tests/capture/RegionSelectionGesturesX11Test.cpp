// The selection overlay driven as a user drives it: real overlays on the two-monitor test
// display, XTEST input, windows of another client.
#include "OverlayX11Fixture.h"

#include "capture/LastRegionStore.h"
#include "support/ManualClock.h"

#include <QFutureWatcher>

#include <X11/keysym.h>

#include <algorithm>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// Each row presents the overlay afresh, but all rows share one store, so their order matters. The
// click beside the last region finds the rectangle saved at the start because no earlier row
// replaces it: the first drag is remembered for the right display, the Ctrl-drag under the scroll
// kind.
TEST_F(OverlayX11, GesturesGiveTheirResults) {
    // Spans x 1500 to 2500, so its centre is (2000, 800), on the right monitor, while the click at
    // (1600, 700) lands 400 to the left of that.
    const xcb_window_t straddling = showWindow(QRectF(1500, 600, 1000, 400), 0xFF20A050, QStringLiteral("Straddling"));
    const std::uint32_t left = displayIdOf(leftScreen()), right = displayIdOf(rightScreen());
    // A remembered area on the left display.
    LastRegionStore(*m_defaults, 2160).save(LastRegionKind::area, left, QRectF(300, 800, 200, 100));

    // An empty expected result is a cancel, which must still reach the completion. A region or a
    // window makes one sound, a scroll capture or a cancel none.
    struct Row {
        const char* what;
        SnapIntent intent;
        std::function<void(XTestInput&)> gesture;
        std::optional<Result> expected;
        int sounds;
    } rows[] = {
        {"drag on the right monitor: a region in global coordinates", SnapIntent::capture,
         [](XTestInput& in) { in.drag({2020, 200}, {2320, 400}); }, Result::region(right, QRectF(2020, 200, 300, 200)), 1},
        {"a drag of 30 x 3 is a click on nothing", SnapIntent::capture, [](XTestInput& in) { in.drag({200, 200}, {230, 203}); },
         std::nullopt, 0},
        {"Ctrl-drag: a scroll capture", SnapIntent::capture,
         [](XTestInput& in) { in.drag({100, 1500}, {500, 1800}, Qt::ControlModifier); },
         Result::cmdScroll(left, QRectF(100, 1500, 400, 300)), 0},
        {"a click on a window: the display of its centre", SnapIntent::window,
         [](XTestInput& in) { in.click({1600, 700}); }, Result::window(straddling, right), 1},
        {"a click 3 beside the last region takes it", SnapIntent::capture, [](XTestInput& in) { in.click({297, 850}); },
         Result::region(left, QRectF(300, 800, 200, 100)), 1},
        {"a click on nothing cancels", SnapIntent::capture, [](XTestInput& in) { in.click({900, 1900}); }, std::nullopt, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Reset so that a row counts only its own sounds.
        m_sounds = 0;
        m_input.moveTo({1000, 1900});
        presentScreenshot(row.intent);
        row.gesture(m_input);
        ASSERT_TRUE(waitCompleted());
        EXPECT_TRUE(overlaysGone());
        EXPECT_EQ(m_result, row.expected);
        EXPECT_EQ(m_sounds, row.sounds);
    }

    // Remembered: the drag under its kind, the Ctrl-drag under scroll, never the area kind.
    LastRegionStore store(*m_defaults, 2160);
    EXPECT_EQ(store.stored(LastRegionKind::area, right), QRectF(2020, 200, 300, 200));
    EXPECT_EQ(store.stored(LastRegionKind::scroll, left), QRectF(100, 1500, 400, 300));
    // Still the rectangle saved at the start, although the Ctrl-drag was on this display too.
    EXPECT_EQ(store.stored(LastRegionKind::area, left), QRectF(300, 800, 200, 100));
}

// Each drag starts from the rectangle the one before left behind, so the test waits for that
// rectangle before it presses again.
TEST_F(OverlayX11, ShiftDragAdjustsWithHandlesUntilReturn) {
    m_input.moveTo({1000, 1900});
    presentScreenshot();
    RegionSelectionView* view = viewOn(leftScreen());
    ASSERT_NE(view, nullptr);
    const auto adjusted = [&] { return view->model().adjustRect(); };

    m_input.drag({1000, 1000}, {1300, 1200}, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return adjusted() == QRectF(1000, 1000, 300, 200); }));
    EXPECT_FALSE(m_completed) << "Shift-drag only shows the area with handles";

    // Takes the bottom edge at y 1200 and pulls it far past the top at 1000; the height stops at
    // 10, which leaves the bottom at 1010.
    m_input.drag({1150, 1200}, {1150, 700});
    ASSERT_TRUE(waitUntil([&] { return adjusted() == QRectF(1000, 1000, 300, 10); })) << "the bottom stops 10 below the top";
    // The press is 4 below the edge at 1010 and still takes it. The edge moves by the distance
    // dragged, not to the pointer: 1010 + 200 = 1210, a height of 210.
    m_input.drag({1150, 1014}, {1150, 1214});
    ASSERT_TRUE(waitUntil([&] { return adjusted() == QRectF(1000, 1000, 300, 210); }));
    m_input.drag({1150, 1000}, {1150, 1500});
    ASSERT_TRUE(waitUntil([&] { return adjusted() == QRectF(1000, 1500, 300, 10); })) << "the top pushes the bottom along";
    // Between the edges at 1500 and 1510, and to the side of x 1150 where the edges were taken
    // before, so the whole area moves: 1000 - 1100 = -100.
    m_input.drag({1100, 1505}, {0, 1505});
    ASSERT_TRUE(waitUntil([&] { return adjusted() == QRectF(-100, 1500, 300, 10); })) << "inside moves it off the screen";

    // The area is delivered as it stands, with its negative x not clipped to the screen. The one
    // sound belongs to the confirmation; the adjusting drags make none.
    m_input.key(XK_Return);
    ASSERT_TRUE(waitCompleted());
    EXPECT_EQ(m_result, Result::region(displayIdOf(leftScreen()), QRectF(-100, 1500, 300, 10)));
    EXPECT_EQ(m_sounds, 1);
}

TEST_F(OverlayX11, ReturnConfirmsAnAreaAdjustedOnTheOtherMonitor) {
    m_input.moveTo({500, 1000}); // the left overlay takes the keyboard
    presentScreenshot();
    m_input.drag({2100, 300}, {2400, 500}, Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return viewOn(rightScreen())->model().adjustRect().has_value(); }));
    // The keypad's Enter confirms as Return does, and the key reaches the area although another
    // overlay holds the keyboard.
    m_input.key(XK_KP_Enter);
    ASSERT_TRUE(waitCompleted());
    EXPECT_EQ(m_result, Result::region(displayIdOf(rightScreen()), QRectF(2100, 300, 300, 200)));
}

TEST_F(OverlayX11, AFinishWhileTheScreenIsReadAbandonsThatPresentation) {
    // Counts deliveries, so that a second one caused by the late grab would show.
    int calls = 0;
    m_selection->completion = [&](std::optional<Result> r) {
        ++calls;
        m_result = r;
    };
    m_selection->presenting = true;
    m_selection->present(true);
    // Makes sure the finish below really falls before any overlay is up; otherwise the test would
    // check an ordinary cancel.
    EXPECT_EQ(m_selection->phase(), RegionSelectionWindow::Phase::preparing);
    m_selection->finish(std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return calls == 1; }));
    EXPECT_EQ(m_result, std::nullopt) << "the caller learns of the cancel";
    // The grab that was under way comes back to nothing: no overlay appears once its
    // result has been handled.
    ASSERT_TRUE(waitUntil([&] {
        // An empty list passes as well, so a watcher that has already been deleted does not hold
        // up the wait.
        const auto watchers = m_selection->findChildren<QFutureWatcherBase*>(Qt::FindDirectChildrenOnly);
        return std::all_of(watchers.begin(), watchers.end(), [](const QFutureWatcherBase* w) { return w->isFinished(); });
    }));
    // A watcher can report itself finished before its handler has run; draining the queue runs the
    // handler before the checks.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_TRUE(overlaysGone());
    EXPECT_EQ(m_selection->phase(), RegionSelectionWindow::Phase::idle);
    EXPECT_EQ(calls, 1);
}

TEST_F(OverlayX11, EscapeCancelsFromEitherMonitorAndDeliversLater) {
    ManualClock clock;
    // Set before presenting, so that the delay before delivery runs on this clock and passes only
    // when the test advances it.
    m_selection->setTimerFactory(&clock);
    m_input.moveTo({2500, 1000});
    presentScreenshot();
    m_input.moveTo({500, 1000}); // the keyboard stays with the overlay that took it
    m_input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return overlaysGone(); }));
    EXPECT_FALSE(m_completed);
    // One millisecond short of the delay, to pin its length from below.
    clock.advance(15ms);
    EXPECT_FALSE(m_completed);
    clock.advance(1ms);
    EXPECT_TRUE(m_completed) << "delivered 16 ms after the overlays went";
    EXPECT_EQ(m_result, std::nullopt);
}

} // namespace
} // namespace vesk::test
