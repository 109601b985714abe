// The overlay's state machine without a window: gestures that the window tests do not reach,
// and the pacing of accessibility scans.
#include "capture/ApplicationNames.h"
#include "capture/RegionSelectionModel.h"

#include <QObject>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Must differ from the ownPid of 1 that make() sets, so that the windows count as another
// application's.
constexpr std::int64_t kOtherWindowPid = 99;

// Records the scans asked for; the test answers them when it likes.
class ScannerDouble final : public atspi::SnapAreaScanner {
public:
    bool maybeTrusted() const override { return true; }
    // Keeps the callback instead of calling it, so a scan stays in flight until the test calls
    // answer().
    void locateSnapArea(std::int64_t, const QPointF& point, const atspi::AccessibleWindowHint&, QObject*,
                        std::function<void(std::optional<atspi::AccessibilitySnapArea>)> done) override {
        asked.push_back(point);
        pending.push_back(std::move(done));
    }
    // Answers the oldest scan first and needs one to be pending. The callback is taken out of the
    // list before it is called, because the model may ask for its next scan from inside it, which
    // appends to the same list.
    void answer(std::optional<atspi::AccessibilitySnapArea> area) {
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(area));
    }
    // Never shrinks, so its size is the number of scans asked so far, while pending holds just the
    // unanswered ones.
    std::vector<QPointF> asked;
    std::vector<std::function<void(std::optional<atspi::AccessibilitySnapArea>)>> pending;
};

// The client frame equals the outer frame, so the content areas the tests expect can be worked out
// from one rectangle. For the default class, (100, 100, 800, 600) gives (110, 148, 780, 552): 10
// off each side and 48 off the top.
ShareableWindow shareableWindow(std::uint32_t id, const QRectF& frame, const QString& appClass = QStringLiteral("Gedit")) {
    ShareableWindow w;
    w.info.id = id;
    w.info.title = QStringLiteral("Window %1").arg(id);
    w.info.pid = kOtherWindowPid;
    w.info.appClass = appClass;
    w.frame = frame;
    w.clientFrame = frame;
    return w;
}

// Feeds pointer events straight to the model and logs each outcome as a string in m_events, so one
// comparison checks what was delivered, in which order and how often. The helpers use m_model
// without a check, so make() has to come first.
class RegionSelectionModelTest : public ::testing::Test {
protected:
    // Leaves onRegionDrawn unset, which gives the screenshot behaviour; a test that sets it gets
    // the recording one. The screen frame starts at (0, 0), so local and global coordinates are
    // the same here.
    RegionSelectionModel& make(std::vector<ShareableWindow> windows = {}) {
        RegionSelectionModel::Environment env;
        env.ownPid = 1;
        env.names = &m_names;
        env.scanner = &m_scanner;
        env.scanContext = &m_context;
        env.globalPointer = [this] { return m_pointer; };
        env.commitSound = [this] { ++m_sounds; };
        m_model = std::make_unique<RegionSelectionModel>(std::move(env));
        m_model->screenFrame = QRectF(0, 0, 1920, 1080);
        m_model->shareableWindows = std::move(windows);
        m_model->onSelected = [this](const QRectF& r) { m_events.push_back(QStringLiteral("selected %1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())); };
        m_model->onCmdScroll = [this](const QRectF& r) { m_events.push_back(QStringLiteral("scroll %1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())); };
        m_model->onCancelled = [this] { m_events.push_back(QStringLiteral("cancelled")); };
        m_model->onWindowPicked = [this](const ShareableWindow& w) { m_events.push_back(QStringLiteral("window %1").arg(w.info.id)); };
        return *m_model;
    }
    // The pointer is updated before the event, here and in the other helpers, because the model
    // can ask for it through globalPointer while it handles the event.
    void move(const QPointF& p) {
        m_pointer = p;
        m_model->mouseMoved(p);
    }
    void click(const QPointF& p, bool ctrl = false) {
        m_pointer = p;
        m_model->mouseDown(p);
        m_model->mouseUp(p, ctrl, false);
    }
    // The modifiers are passed with the release alone, so the model chooses between a capture, a
    // scroll capture and adjusting when the button goes up.
    void drag(const QPointF& from, const QPointF& to, bool ctrl, bool shift) {
        m_pointer = from;
        m_model->mouseDown(from);
        m_pointer = to;
        m_model->mouseDragged(to);
        m_model->mouseUp(to, ctrl, shift);
    }

    // The model keeps pointers to the names, the scanner and the context. They are declared before
    // it and so are destroyed after it.
    ApplicationNames m_names{QStringList{}};
    ScannerDouble m_scanner;
    QObject m_context;
    std::optional<QPointF> m_pointer;
    std::unique_ptr<RegionSelectionModel> m_model;
    std::vector<QString> m_events;
    int m_sounds = 0;
};

TEST_F(RegionSelectionModelTest, CtrlGesturesStartScrollCapturesOnlyWhereAContentAreaIs) {
    auto& m = make({shareableWindow(1, QRectF(100, 100, 800, 600)), shareableWindow(2, QRectF(1000, 100, 130, 600))});
    // y 120 lies above the content area, which starts at 148, yet the result is that content area
    // and not the whole window.
    click({500, 120}, true); // the title bar: the window, through its estimated content area
    click({1050, 400}, true); // too narrow for a content area
    // This drag is on the bare desktop: an area drawn by hand needs no window beneath it to be
    // scrolled.
    drag({1200, 700}, {1500, 900}, true, true); // Ctrl wins over Shift when scroll captures are on
    EXPECT_EQ(m_events, (std::vector<QString>{QStringLiteral("scroll 110,148,780,552"), QStringLiteral("cancelled"),
                                               QStringLiteral("scroll 1200,700,300,200")}));
    EXPECT_EQ(m_sounds, 0) << "no shutter for scroll gestures";

    // Clearing the callback is what turns scroll captures off; the same drag with both modifiers
    // then falls through to Shift.
    m.onCmdScroll = nullptr;
    drag({1200, 700}, {1500, 900}, true, true);
    EXPECT_EQ(m.adjustRect(), QRectF(1200, 700, 300, 200)) << "without scroll captures Shift adjusts";
}

TEST_F(RegionSelectionModelTest, AClickOutsideAnAdjustedAreaLeavesAdjustModeWithoutChoosing) {
    auto& m = make();
    drag({100, 100}, {400, 300}, false, true);
    ASSERT_TRUE(m.isAdjusting());
    // The press ends adjust mode, and the release that follows must not count as a click on
    // nothing, which would cancel. The second click is an ordinary one and does cancel.
    click({800, 800});
    EXPECT_FALSE(m.isAdjusting());
    EXPECT_TRUE(m_events.empty()) << "the release that left adjust mode chooses nothing";
    click({800, 800});
    EXPECT_EQ(m_events, std::vector<QString>{QStringLiteral("cancelled")});

    // Choosing a recording area: the same click does nothing, and Return does not confirm.
    m.onRegionDrawn = [](const QRectF&) {};
    // No Shift this time: with onRegionDrawn set, a plain drag is enough to enter adjust mode.
    drag({100, 100}, {400, 300}, false, false);
    ASSERT_TRUE(m.isAdjusting());
    click({800, 800});
    EXPECT_TRUE(m.isAdjusting());
    EXPECT_FALSE(m.keyDown(RegionSelectionModel::Key::confirm));
}

TEST_F(RegionSelectionModelTest, TheScrollButtonIsOfferedForScrollableAreasOnly) {
    auto& m = make({shareableWindow(1, QRectF(100, 100, 800, 600))});
    move({500, 500});
    ASSERT_TRUE(m.hoveredRegion());
    EXPECT_TRUE(m.scrollShortcutButtonRect()) << "the content area scrolls";
    move({150, 500}); // the left side panel
    ASSERT_TRUE(m.hoveredRegion());
    EXPECT_FALSE(m.hoveredRegion()->isScrollable);
    EXPECT_FALSE(m.scrollShortcutButtonRect()) << "never over a side panel";
    // Moves back first, because the side panel took the button away; the dereference relies on it
    // being offered again.
    const QRectF button = *[&] {
        move({500, 500});
        return m.scrollShortcutButtonRect();
    }();
    click(button.center());
    EXPECT_EQ(m_events.back(), QStringLiteral("scroll 110,148,780,552"));
    // Unlike the Ctrl gestures, which are silent, the button makes the sound once.
    EXPECT_EQ(m_sounds, 1);
}

// The preferred class is given in lower case and the window's is not, so this also covers matching
// without regard to case.
TEST_F(RegionSelectionModelTest, ThePreferredApplicationLightsUpFromTheStart) {
    auto& m = make({shareableWindow(1, QRectF(100, 100, 800, 600)), shareableWindow(2, QRectF(1000, 100, 800, 600), QStringLiteral("Firefox"))});
    m.preferredAppClass = QStringLiteral("firefox");
    // Set directly, without a move event: the model can learn this position only through
    // globalPointer.
    m_pointer = QPointF(50, 1050); // on the desktop
    m.movedIntoWindow();
    ASSERT_TRUE(m.hoveredRegion());
    EXPECT_EQ(m.hoveredRegion()->title, QStringLiteral("Page Area"));
    // The page area starts 84 below the top of the window and keeps its full width: 100 + 84 = 184
    // and 600 - 84 = 516.
    EXPECT_EQ(m.hoveredRegion()->rect, QRectF(1000, 184, 800, 516));

    // A click where the pointer rested (the pointer jitters a pixel) takes what is lit.
    click({51, 1050});
    EXPECT_EQ(m_events, std::vector<QString>{QStringLiteral("selected 1000,184,800,516")});
}

TEST_F(RegionSelectionModelTest, MovingAwayFromThePreferredApplicationEndsItsLight) {
    auto& m = make({shareableWindow(2, QRectF(1000, 100, 800, 600), QStringLiteral("Firefox"))});
    m.preferredAppClass = QStringLiteral("firefox");
    m_pointer = QPointF(50, 1050);
    m.movedIntoWindow();
    ASSERT_TRUE(m.hoveredRegion());
    // Far more than the one pixel of jitter that the test before tolerates, so the pointer counts
    // as moved.
    move({300, 900}); // still the bare desktop
    EXPECT_FALSE(m.hoveredRegion());
    click({300, 900});
    EXPECT_EQ(m_events, std::vector<QString>{QStringLiteral("cancelled")}) << "nothing lit, nothing taken";
}

TEST_F(RegionSelectionModelTest, ScansAreAskedOncePerCellAndOneAtATime) {
    auto& m = make({shareableWindow(1, QRectF(100, 100, 800, 600))});
    move({500, 500});
    ASSERT_EQ(m_scanner.asked.size(), 1u);
    move({503, 505}); // the same 8-point cell
    EXPECT_EQ(m_scanner.asked.size(), 1u);
    move({520, 505}); // the next cell, while the first scan runs
    EXPECT_EQ(m_scanner.asked.size(), 1u);
    const atspi::AccessibilitySnapArea area{QRectF(300, 300, 400, 300), QStringLiteral("AXList"), false};
    // The model asks for the second scan from inside this answer, with no further pointer move.
    m_scanner.answer(area);
    ASSERT_EQ(m_scanner.asked.size(), 2u) << "the pointer's new cell is scanned once the first answer is in";
    EXPECT_EQ(m_scanner.asked.back(), QPointF(520, 505));
    EXPECT_EQ(m.cachedAccessibilityArea(), area);
    // The answer alone is not relied on to change the highlight; this move makes the model look
    // again, with the second scan still unanswered.
    move({521, 505});
    EXPECT_EQ(m.hoveredRegion()->rect, QRectF(300, 300, 400, 300)) << "the cached area wins at the next move";

    // Leaving the overlay makes the scan in flight stale.
    m.mouseExited();
    // Answers that second scan after the exit. Its area must be dropped, the one cached earlier
    // must be gone too, and the scan must no longer count as in flight, or it would block later
    // ones.
    m_scanner.answer(atspi::AccessibilitySnapArea{QRectF(0, 0, 900, 900), QStringLiteral("AXWebArea"), false});
    EXPECT_FALSE(m.cachedAccessibilityArea());
    EXPECT_FALSE(m.accessibilityScanInFlight());
}

TEST_F(RegionSelectionModelTest, WindowIntentNeverScansNorOffersContentAreas) {
    auto& m = make({shareableWindow(1, QRectF(100, 100, 800, 600))});
    m.snapIntent = SnapIntent::window;
    // With the capture intent this same point asks for a scan and lights the content area; here
    // just the window is hovered.
    move({500, 500});
    EXPECT_TRUE(m_scanner.asked.empty());
    EXPECT_FALSE(m.hoveredRegion());
    ASSERT_NE(m.hoveredWindow(), nullptr);
    click({500, 500});
    EXPECT_EQ(m_events, std::vector<QString>{QStringLiteral("window 1")});
}

} // namespace
} // namespace vesk
