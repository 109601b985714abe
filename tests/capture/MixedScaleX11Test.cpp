// Areas, windows and content areas chosen on each monitor, written relative to the screens so
// that they run at ratio 1 and with the left monitor at 1.5 (tests_capture_x11_scaled).
#include "OverlayX11Fixture.h"

#include "capture/CaptureGeometry.h"
#include "capture/HoverSnapping.h"

namespace vesk::test {
namespace {

TEST_F(OverlayX11, AreasWindowsAndContentAreasOnEachMonitor) {
    const QRectF L(leftScreen()->geometry()), R(rightScreen()->geometry());
    const std::uint32_t left = displayIdOf(leftScreen()), right = displayIdOf(rightScreen());
    if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
        ASSERT_EQ(leftScreen()->devicePixelRatio(), 1.5);
        ASSERT_EQ(rightScreen()->devicePixelRatio(), 1.0);
    }
    const xcb_window_t onLeft = showWindow(QRectF(L.left() + 100, L.top() + 500, 700, 500), 0xFF40A0E0, QStringLiteral("Notes"));
    const xcb_window_t onRight = showWindow(QRectF(R.left() + 200, R.top() + 300, 800, 600), 0xFFE0A040, QStringLiteral("Sheet"));

    for (QScreen* screen : {leftScreen(), rightScreen()}) {
        const QRectF S(screen->geometry());
        SCOPED_TRACE(screen->name().toStdString());
        m_input.moveTo(S.topLeft() + QPointF(50, 50));
        presentScreenshot();
        m_input.drag(S.topLeft() + QPointF(60, 80), S.topLeft() + QPointF(460, 380));
        ASSERT_TRUE(waitCompleted());
        ASSERT_TRUE(m_result);
        EXPECT_EQ(m_result->displayId, displayIdOf(screen));
        EXPECT_EQ(m_result->rect, QRectF(S.topLeft() + QPointF(60, 80), QSizeF(400, 300)));
        // The frozen picture of that display holds the area at the display's ratio.
        const FrozenDisplay* frozen = m_selection->frozenFrame().display(m_result->displayId);
        ASSERT_NE(frozen, nullptr);
        const double ratio = screen->devicePixelRatio();
        EXPECT_EQ(frozen->image.size(), QSize(qRound(S.width() * ratio), qRound(S.height() * ratio)));
        EXPECT_EQ(CaptureGeometry::cropRectInPixels(m_result->rect, S, frozen->display.scale()).value_or(QRect()).size(),
                  QSize(qRound(400 * ratio), qRound(300 * ratio)));
    }

    // A window by its title bar, with intent window anywhere on it.
    m_input.moveTo(L.topLeft() + QPointF(50, 50));
    presentScreenshot(SnapIntent::window);
    m_input.click(L.topLeft() + QPointF(400, 800));
    ASSERT_TRUE(waitCompleted());
    EXPECT_EQ(m_result, Result::window(onLeft, left));

    // A content area: the part of the window below its title bar and toolbars.
    m_input.moveTo(R.topLeft() + QPointF(50, 50));
    presentScreenshot();
    m_input.moveTo(R.topLeft() + QPointF(600, 700));
    RegionSelectionView* view = viewOn(rightScreen());
    ASSERT_TRUE(waitUntil([&] { return view->model().hoveredRegion().has_value(); }));
    const SnapRegion region = *view->model().hoveredRegion();
    EXPECT_EQ(region.title, QStringLiteral("Content Area: VeskProbe"));
    m_input.click(R.topLeft() + QPointF(600, 700));
    ASSERT_TRUE(waitCompleted());
    ASSERT_TRUE(m_result);
    EXPECT_EQ(m_result->kind, Result::Kind::region);
    EXPECT_EQ(m_result->displayId, right);
    EXPECT_EQ(m_result->rect, region.rect.translated(R.topLeft()));
    EXPECT_GT(m_result->rect.top(), R.top() + 300) << "below the window's title bar";
    (void)onRight;
}

TEST_F(OverlayX11, ADragOntoTheNextMonitorReachesBeyondThePressingOne) {
    const QRectF L(leftScreen()->geometry()), R(rightScreen()->geometry());
    m_input.moveTo(L.topLeft() + QPointF(50, 50));
    presentScreenshot();
    const QPointF from = QPointF(L.right() - 100, L.top() + 300);
    const QPointF to = R.topLeft() + QPointF(150, 500);
    m_input.drag(from, to);
    ASSERT_TRUE(waitCompleted());
    ASSERT_TRUE(m_result);
    EXPECT_EQ(m_result->displayId, displayIdOf(leftScreen())) << "the overlay that took the press keeps the drag";
    // The pressing overlay measures the whole drag at its own ratio.
    const double ratio = leftScreen()->devicePixelRatio();
    const QPointF end = L.topLeft() + QPointF(XTestInput::toNative(to) - XTestInput::toNative(L.topLeft())) / ratio;
    EXPECT_NEAR(m_result->rect.right(), end.x(), 1.0);
    EXPECT_GT(m_result->rect.right(), L.right()) << "beyond its screen";
}

} // namespace
} // namespace vesk::test
