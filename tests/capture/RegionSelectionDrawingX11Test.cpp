// What the overlay shows, read back from the screen: dimming, the cut-out, labels, the loupe
// and the frozen picture. Coordinates are taken relative to each screen, so the same checks
// run at ratio 1 and on a monitor at 1.5 (tests_capture_x11_scaled).
#include "OverlayX11Fixture.h"

#include "support/Contrast.h"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

int grey(QRgb c) { return (qRed(c) + qGreen(c) + qBlue(c)) / 3; }

class DrawingOverlayX11 : public OverlayX11 {
protected:
    void SetUp() override {
        OverlayX11::SetUp();
        L = QRectF(leftScreen()->geometry());
        R = QRectF(rightScreen()->geometry());
        // A large white window on the left, from near the top to near the bottom, with a strip
        // of desktop to its right, and one white window on the right away from its lower right
        // corner. The label of an area reaching the bottom then lies on white at every ratio:
        // on the black desktop its box could not be told from the dimming.
        showWindow(QRectF(L.left() + 60, L.top() + 60, 1000, L.height() - 120), 0xFFFFFFFF, QStringLiteral("Left"));
        showWindow(QRectF(R.left() + 100, R.top() + 100, 600, 500), 0xFFFFFFFF, QStringLiteral("Right"));
    }
    QPointF left(double x, double y) const { return L.topLeft() + QPointF(x, y); }
    QPointF right(double x, double y) const { return R.topLeft() + QPointF(x, y); }
    // Waits until the screen shows `grey` (within 6) at a logical point: what the overlays
    // painted reaches the server a moment after they painted it.
    bool showsGrey(const QPointF& at, int expected) {
        return waitUntil([&] { return std::abs(grey(m_grab.pixelAt(at)) - expected) <= 6; }, 5s);
    }

    QRectF L, R;
};

TEST_F(DrawingOverlayX11, OnlyTheMonitorUnderThePointerIsDimmed) {
    m_input.moveTo(left(1200, 1000)); // the desktop strip of the left monitor
    presentScreenshot();
    EXPECT_TRUE(showsGrey(left(500, 500), 128)) << "white under the mask";
    EXPECT_EQ(grey(m_grab.pixelAt(right(400, 300))), 255) << "the other monitor is not dimmed";

    m_input.moveTo(right(1000, 1200));
    EXPECT_TRUE(showsGrey(right(400, 300), 128)) << "the mask follows the pointer";
    EXPECT_TRUE(showsGrey(left(500, 500), 255));
}

TEST_F(DrawingOverlayX11, DraggedAreaIsCutOutWithItsSizeBelowOrAbove) {
    m_input.moveTo(left(300, 300));
    presentScreenshot();
    m_input.press();
    m_input.moveTo(left(500, 450));
    m_input.moveTo(left(700, 600));
    RegionSelectionView* view = viewOn(leftScreen());
    ASSERT_TRUE(waitUntil([&] { return view->scene().figure && view->scene().figure->rect == QRectF(300, 300, 400, 300); }));
    EXPECT_TRUE(showsGrey(left(500, 400), 255)) << "the area shows undimmed";
    EXPECT_TRUE(showsGrey(left(900, 400), 128));
    const QRectF label = view->scene().figure->labelBox;
    EXPECT_EQ(label.top(), 604) << "the size label sits 4 below the area";
    EXPECT_EQ(label.right(), 700);
    EXPECT_TRUE(showsGrey(L.topLeft() + QPointF(label.left() + 2, label.center().y()), 32)) << "the label's box";
    // Its text reads at 4.5 : 1 at least (measured inside the rounded corners).
    const QRectF labelOnScreen = label.translated(L.topLeft()).adjusted(4, 0, -4, 0);
    EXPECT_TRUE(waitUntil([&] { return textContrast(m_grab.grabLogical(labelOnScreen)) >= 4.5; }))
        << textContrast(m_grab.grabLogical(labelOnScreen));
    m_input.release();
    ASSERT_TRUE(waitCompleted());

    // An area that reaches the bottom of the screen has its label above it.
    m_input.moveTo(left(300, L.height() - 200));
    presentScreenshot();
    m_input.press();
    m_input.moveTo(left(600, L.height() - 100));
    m_input.moveTo(left(700, L.height() - 1));
    view = viewOn(leftScreen());
    ASSERT_TRUE(waitUntil([&] { return view->scene().figure && view->scene().figure->kind == OverlayScene::FigureKind::dragging; }));
    ASSERT_TRUE(waitUntil([&] { return view->scene().figure->rect.bottom() >= L.height() - 2; }));
    const QRectF above = view->scene().figure->labelBox;
    EXPECT_EQ(above.bottom(), L.height() - 200 - 4);
    EXPECT_TRUE(showsGrey(L.topLeft() + QPointF(above.left() + 2, above.center().y()), 32));
    m_input.release();
}

// Over an application's content area, every text the overlay draws reads at 4.5 : 1 at
// least: the pointer's position, the hint bar and the area's title, each measured on the
// screen inside its box's rounded corners.
TEST_F(DrawingOverlayX11, ThePointerPositionTheHintAndTheAreaTitleReadAtFourAndAHalfToOne) {
    m_input.moveTo(right(1000, 1200)); // the desktop beside the white window
    presentScreenshot();
    m_input.moveTo(right(300, 450));
    RegionSelectionView* view = viewOn(rightScreen());
    ASSERT_TRUE(waitUntil([&] {
        const OverlayScene& scene = view->scene();
        return scene.figure && scene.figure->label.startsWith(QStringLiteral("Content Area: ")) && scene.hint &&
               scene.hint->text.startsWith(QStringLiteral("Click content area")) && scene.coordinates &&
               scene.loupeCentre == QPointF(300, 450);
    }));
    const OverlayScene& scene = view->scene();
    const struct {
        const char* name;
        QRectF box;
    } labels[] = {
        {"the pointer's position", scene.coordinates->rect},
        {"the hint bar", scene.hint->rect},
        {"the area's title", scene.figure->labelBox},
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(label.name);
        const QRectF onScreen = label.box.translated(R.topLeft()).adjusted(4, 0, -4, 0);
        EXPECT_TRUE(waitUntil([&] { return textContrast(m_grab.grabLogical(onScreen)) >= 4.5; }, 5s))
            << textContrast(m_grab.grabLogical(onScreen));
    }
}

TEST_F(DrawingOverlayX11, TheLoupeFlipsNearTheEdgesAndMagnifiesThePicture) {
    m_input.moveTo(left(1000, 600));
    presentScreenshot();
    RegionSelectionView* view = viewOn(leftScreen());
    ASSERT_TRUE(waitUntil([&] { return view->scene().loupe && view->scene().loupeCentre == QPointF(1000, 600); }));
    EXPECT_EQ(*view->scene().loupe, QRectF(1024, 624, 120, 120)) << "right of and below the pointer";

    const QPointF corner(L.width() - 10, L.height() - 10);
    m_input.moveTo(L.topLeft() + corner);
    ASSERT_TRUE(waitUntil([&] { return view->scene().loupeCentre == corner; }));
    const QRectF loupe = *view->scene().loupe;
    EXPECT_EQ(loupe, QRectF(corner.x() - 144, corner.y() - 144, 120, 120)) << "left of and above the pointer";
    // The red centre cross, on the magnified desktop.
    const auto reddest = [&] {
        const QImage centre = m_grab.grabLogical(QRectF(L.topLeft() + loupe.center() + QPointF(2, -2), QSizeF(4, 4)));
        QRgb best = 0;
        for (int y = 0; y < centre.height(); ++y)
            for (int x = 0; x < centre.width(); ++x)
                if (qRed(centre.pixel(x, y)) > qRed(best))
                    best = centre.pixel(x, y);
        return best;
    };
    EXPECT_TRUE(waitUntil([&] { return qRed(reddest()) > 190 && qGreen(reddest()) < 60; }, 5s));
}

TEST_F(DrawingOverlayX11, AWindowThatChangesAfterwardsKeepsItsOldLookOnTheOverlay) {
    showWindow(QRectF(R.left() + 300, R.top() + 700, 400, 300), 0xFFD02020, QStringLiteral("Red"));
    m_input.moveTo(left(1200, 1000));
    presentScreenshot();
    // Another window maps where the red one is, on top of the window stack.
    showWindow(QRectF(R.left() + 300, R.top() + 700, 400, 300), 0xFF2020D0, QStringLiteral("Blue"));
    ASSERT_TRUE(waitUntil([&] { return qRed(m_grab.pixelAt(right(500, 850))) > 180; })) << "the overlay stays on top";
    const QRgb shown = m_grab.pixelAt(right(500, 850));
    EXPECT_LT(qBlue(shown), 60) << "the frozen picture, not the new window";
}

} // namespace
} // namespace vesk::test
