// The overlay in the recording configuration: what the user chose stays on screen, lowered
// beneath the windows of ours that belong above it, until the owner ends the selection.
#include "OverlayX11Fixture.h"

#include "capture/OverlayStacking.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"
#include "support/ManualClock.h"

#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>

#include <algorithm>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// A window of ours that must stay above the lowered overlay, like the recording panel.
class Panel : public QWidget {
public:
    Panel() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) { setFixedSize(300, 120); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(250, 120, 0)); }
};

// Position of a window's top-level (a frame for a managed window) in the X stacking order,
// bottom = 0; -1 when it is not on the server.
int stackPosition(std::uint32_t window) {
    auto conn = x11::XcbConnection::open();
    if (!conn)
        return -1;
    xcb_connection_t* c = (*conn)->get();
    const auto top = x11::topLevelsOf(c, (*conn)->root(), {window});
    auto tree = x11::reply(xcb_query_tree_reply, c, xcb_query_tree(c, (*conn)->root()));
    if (!tree)
        return -1;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const auto it = std::find(children, children + count, top.at(window));
    return it == children + count ? -1 : int(it - children);
}

class RecordingOverlayX11 : public OverlayX11 {
protected:
    void presentRecording(bool withPicker) {
        m_drawn.reset();
        m_pickerCalls = 0;
        m_completed = false;
        m_result.reset();
        m_selection->setTimerFactory(&m_clock);
        m_selection->completion = [this](std::optional<Result> r) {
            m_result = r;
            m_completed = true;
        };
        m_selection->regionDrawnCallback = [this](Result r) { m_drawn = r; };
        if (withPicker)
            m_selection->sourcePickerRequestCallback = [this] { ++m_pickerCalls; };
        m_selection->presenting = true;
        m_selection->keepAliveAfterSelection = true;
        m_selection->enableCmdScroll = false;
        m_selection->snapIntent = SnapIntent::capture;
        m_selection->lastRegionKind = LastRegionKind::record;
        presentAndWait();
    }

    int highestOverlay() {
        int highest = -1;
        for (RegionOverlayWindow* o : m_selection->overlays())
            highest = std::max(highest, stackPosition(o->windowNumber()));
        return highest;
    }

    ManualClock m_clock;
    std::optional<Result> m_drawn;
    int m_pickerCalls = 0;
};

TEST_F(RecordingOverlayX11, DrawnAreaStaysAdjustableBeneathOurPanel) {
    Panel panel;
    panel.move(rightScreen()->geometry().topLeft() + QPoint(200, 200));
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    OverlayStacking::shared().registerWindow(&panel, 25);

    m_input.moveTo({500, 500});
    presentRecording(true);
    EXPECT_GT(highestOverlay(), stackPosition(std::uint32_t(panel.windowHandle()->winId()))) << "while choosing, above everything";

    m_input.drag({400, 400}, {900, 700});
    ASSERT_TRUE(waitUntil([&] { return m_drawn.has_value(); }));
    EXPECT_EQ(*m_drawn, Result::region(displayIdOf(leftScreen()), QRectF(400, 400, 500, 300)));
    EXPECT_FALSE(m_completed) << "a drawn recording area goes to its own callback";
    EXPECT_EQ(m_selection->phase(), RegionSelectionWindow::Phase::lowered);
    EXPECT_EQ(m_selection->currentSelection(), std::make_pair(displayIdOf(leftScreen()), QRectF(400, 400, 500, 300)));
    for (RegionOverlayWindow* o : m_selection->overlays())
        EXPECT_FALSE(o->holdsKeyboard());
    ASSERT_TRUE(waitUntil([&] { return stackPosition(std::uint32_t(panel.windowHandle()->winId())) > highestOverlay(); }))
        << "lowered: our panel directly above the overlays";

    // Still adjustable, in the recording flavour: Return does nothing, Escape does nothing.
    m_input.drag({650, 550}, {750, 650});
    ASSERT_TRUE(waitUntil([&] { return m_selection->currentSelection() == std::make_pair(displayIdOf(leftScreen()), QRectF(500, 500, 500, 300)); }));
    m_input.key(XK_Return);
    m_input.key(XK_Escape);
    // The server has the keys; we have handled them once a round trip to it has come back
    // and what they posted has run.
    QGuiApplication::sync();
    ASSERT_TRUE(test::drainPostedEvents());
    m_clock.advance(100ms);
    EXPECT_FALSE(m_completed);
    EXPECT_EQ(m_selection->overlays().size(), 2u);

    // The owner ends it silently.
    m_selection->finish(std::nullopt, false);
    EXPECT_TRUE(overlaysGone());
    m_clock.advance(100ms);
    EXPECT_FALSE(m_completed);
    OverlayStacking::shared().unregisterWindow(&panel);
}

// The recording panel registers as the area is drawn and shows after: it must still come
// above the lowered overlay, not stay hidden under it.
TEST_F(RecordingOverlayX11, APanelRegisteredBeforeItShowsComesAboveTheLoweredOverlay) {
    Panel panel;
    panel.move(rightScreen()->geometry().topLeft() + QPoint(200, 200));
    m_input.moveTo({500, 500});
    presentRecording(false);
    m_input.drag({400, 400}, {900, 700});
    ASSERT_TRUE(waitUntil([&] { return m_drawn.has_value(); }));
    ASSERT_EQ(m_selection->phase(), RegionSelectionWindow::Phase::lowered);

    OverlayStacking::shared().registerWindow(&panel, 25);
    panel.show();
    ASSERT_TRUE(waitUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
    EXPECT_TRUE(waitUntil([&] { return stackPosition(std::uint32_t(panel.windowHandle()->winId())) > highestOverlay(); }))
        << "the panel stayed under the overlay";

    m_selection->finish(std::nullopt, false);
    EXPECT_TRUE(overlaysGone());
    OverlayStacking::shared().unregisterWindow(&panel);
}

TEST_F(RecordingOverlayX11, ClickedWindowStaysLockedWithItsTitle) {
    const xcb_window_t w = showWindow(QRectF(2200, 400, 800, 600), 0xFF6040A0, QStringLiteral("Editor"));
    m_input.moveTo({2600, 900});
    presentRecording(false);
    // The title bar of the window, above its estimated content area, picks the window.
    m_input.click({2600, 405});
    ASSERT_TRUE(waitCompleted()) << "a clicked window is delivered at once";
    EXPECT_EQ(m_result, Result::window(w, displayIdOf(rightScreen())));
    EXPECT_EQ(m_selection->phase(), RegionSelectionWindow::Phase::lowered);
    RegionSelectionView* view = viewOn(rightScreen());
    ASSERT_TRUE(view->model().configurationLockedRect());
    EXPECT_EQ(view->model().configurationLockedTitle(), QStringLiteral("Editor"));
    EXPECT_EQ(m_selection->currentSelection(), std::nullopt) << "a locked window is no adjustable area";
    m_selection->finish(std::nullopt, false);
    EXPECT_TRUE(overlaysGone());
}

TEST_F(RecordingOverlayX11, SelectWindowIsOfferedOnlyToAnOwnerThatHandlesIt) {
    m_input.moveTo({1000, 1000});
    presentScreenshot();
    for (RegionOverlayWindow* o : m_selection->overlays())
        EXPECT_EQ(o->view()->model().sourcePickerButtonRect(), std::nullopt) << "no picker callback: no button";
    m_selection->finish(std::nullopt, false);

    presentRecording(true);
    const auto button = viewOn(leftScreen())->model().sourcePickerButtonRect();
    ASSERT_TRUE(button) << "shown on the screen under the pointer";
    EXPECT_EQ(viewOn(rightScreen())->model().sourcePickerButtonRect(), std::nullopt);
    m_input.click(button->center());
    ASSERT_TRUE(waitUntil([&] { return m_pickerCalls == 1; }));
    EXPECT_TRUE(overlaysGone());
    m_clock.advance(100ms);
    EXPECT_FALSE(m_completed) << "the overlays go without a result";
}

} // namespace
} // namespace vesk::test
