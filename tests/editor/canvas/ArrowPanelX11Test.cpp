// The arrow properties panel as a window beside the editor: where it opens, and that it
// edits the arrow without taking the editor's activation.
#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vesk;
using namespace vesk::test;

namespace {

// The window the window manager calls active, from the root window's property.
std::uint32_t activeWindow() {
    // This interface exists only on Qt's xcb platform, so the tests need an X server.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_ACTIVE_WINDOW";
    // The caller owns xcb replies and releases them with free. The 0 passed to xcb_intern_atom
    // creates the atom if it does not exist yet.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Offset 0 and length 1 count in 32-bit units, so this asks for a single window id.
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    // A property that is not set comes back with an empty value, which is reported as window 0.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// A screen counts as right when its left edge lies beyond x 0. Where no screen fits, as when right
// is asked for with a single screen at the origin, the primary screen serves instead.
QScreen* screenWhere(bool right) {
    for (QScreen* s : QGuiApplication::screens())
        if ((s->geometry().left() > 0) == right)
            return s;
    return QGuiApplication::primaryScreen();
}

// The middle of the right side of the arrow's bounds, taken from image to viewport to global
// coordinates. The expected panel positions are worked out from this point.
QPointF anchorOf(CanvasView& view, const ArrowLayer& arrow) {
    const QRectF b = arrow.bounds();
    return view.mapToGlobal(view.transform().toViewport(QPointF(b.right(), b.center().y())));
}

struct PanelFixture : testing::Test {
    // Larger than the window: the document starts at the viewport's top-left corner.
    EditorVM vm{filledImage(900, 600, QColor(230, 230, 230))};
    std::shared_ptr<const ArrowLayer> target;
    // Declared after vm, so the window is destroyed before the view model it was built on.
    std::unique_ptr<CanvasWindow> window;

    void open(QPoint windowPosition, QPointF start, QPointF end) {
        target = arrow(start, end, 10)->withColor(ArrowPanelModel::swatchColors()[0]);
        vm.setLayers({target});
        window = std::make_unique<CanvasWindow>(vm, QSize(600, 400), windowPosition);
        window->show();
        window->view().showArrowPanel(target);
        // The panel may not exist yet when this is first polled, hence the null check before
        // isVisible.
        ASSERT_TRUE(waitUntil([&] { return panel() && panel()->isVisible(); }));
        window->settle();
    }
    ArrowPropertiesPanel* panel() { return window->view().arrowPanel(); }
    const ArrowLayer& current() const { return static_cast<const ArrowLayer&>(*vm.layers().back()); }
};

} // namespace

TEST_F(PanelFixture, OpensBesideTheArrowAndStaysOnTheScreen) {
    const QRect left = screenWhere(false)->availableGeometry();
    open(left.topLeft() + QPoint(100, 300), {60, 120}, {220, 180});
    const QPointF anchor = anchorOf(window->view(), *target);
    // The panel sits on whole pixels while the anchor may be fractional, so the position may
    // differ by 1.
    EXPECT_NEAR(panel()->x(), anchor.x() + 16, 1);
    EXPECT_NEAR(panel()->y(), anchor.y() - panel()->height() / 2.0, 1);
    EXPECT_TRUE(vm.panelTargetArrow() == target);
}

TEST_F(PanelFixture, FlipsLeftAtTheRightEdgeAndIsClampedToTheTop) {
    const QRect right = screenWhere(true)->availableGeometry();
    // The arrow ends near the right edge of the right screen, near its top.
    open(QPoint(right.right() - 620, right.top()), {440, 10}, {520, 30});
    const QPointF anchor = anchorOf(window->view(), *target);
    // Checks the setup itself: unflipped, the panel would cross the margin of 4 at the right edge.
    // Without that, the position below would prove nothing about flipping.
    ASSERT_GT(anchor.x() + 16 + panel()->width(), right.right() - 4);
    EXPECT_NEAR(panel()->x(), anchor.x() - panel()->width() - 16, 1);
    EXPECT_NEAR(panel()->y(), right.top() + 4, 1);
    EXPECT_TRUE(panel()->geometry().intersects(right));
}

TEST_F(PanelFixture, SwatchClickRecoloursWithOneStepAndTheEditorStaysActive) {
    open(screenWhere(false)->availableGeometry().topLeft() + QPoint(100, 300), {60, 120}, {220, 180});
    const std::uint32_t before = activeWindow();
    // The editor has to be active before the click, or finding the same window active afterwards
    // would say nothing.
    ASSERT_EQ(before, std::uint32_t(window->window().winId()));
    const std::size_t steps = vm.undoStack().size();
    auto* blue = panel()->findChild<QWidget*>(QStringLiteral("swatch1"));
    ASSERT_TRUE(blue);
    XTestInput input;
    input.click(blue->mapToGlobal(QPointF(blue->width() / 2.0, blue->height() / 2.0)));
    ASSERT_TRUE(waitUntil([&] { return current().fields().color == ArrowPanelModel::swatchColors()[1]; }));
    EXPECT_EQ(vm.undoStack().size(), steps + 1);
    // Gives a change of activation that arrives late the time to show before the active window is
    // read again.
    window->settle();
    EXPECT_EQ(activeWindow(), before);
    EXPECT_TRUE(window->window().isActiveWindow());
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(PanelFixture, SliderDragIsOneUndoStep) {
    open(screenWhere(false)->availableGeometry().topLeft() + QPoint(100, 300), {60, 120}, {220, 180});
    auto* slider = panel()->findChild<QSlider*>(QStringLiteral("width"));
    ASSERT_TRUE(slider);
    // The slider counts in hundredths of the stroke width, so the arrow's 10 is 1000 here and the
    // drag to 2500 means 25.
    ASSERT_EQ(slider->value(), 1000);
    // Asks the style where the handle would lie for a value, without moving the slider: only the
    // option carries the value. The added half aims at the middle of the centre pixel.
    auto handleAt = [&](int value) {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = Qt::Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = value;
        option.sliderValue = value;
        option.subControls = QStyle::SC_All;
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        return slider->mapToGlobal(QPointF(handle.center()) + QPointF(0.5, 0.5));
    };
    const std::size_t steps = vm.undoStack().size();
    XTestInput input;
    input.drag(handleAt(1000), handleAt(2500), {}, 12);
    // Waits for the release as well as the width, since the step is only complete once the drag
    // has ended. One pixel of travel can cover many slider values, so the width is only checked to
    // within 0.6.
    ASSERT_TRUE(waitUntil([&] { return !slider->isSliderDown() && std::abs(current().fields().strokeWidth - 25) < 0.6; }))
        << current().fields().strokeWidth;
    window->settle();
    EXPECT_EQ(vm.undoStack().size(), steps + 1);
    vm.undo();
    EXPECT_EQ(current().fields().strokeWidth, 10);
}

// A click on the groove, away from the handle, changes the width without a drag: it is
// one step of its own all the same.
TEST_F(PanelFixture, GrooveClickIsOneUndoStep) {
    open(screenWhere(false)->availableGeometry().topLeft() + QPoint(100, 300), {60, 120}, {220, 180});
    auto* slider = panel()->findChild<QSlider*>(QStringLiteral("width"));
    ASSERT_TRUE(slider);
    const std::size_t steps = vm.undoStack().size();
    XTestInput input;
    // Three pixels from the right end, well away from a handle that stands at 10. How far a groove
    // click moves the slider depends on the style, so the test only asks for a width above 10.
    input.click(slider->mapToGlobal(QPointF(slider->width() - 3, slider->height() / 2.0)));
    ASSERT_TRUE(waitUntil([&] { return current().fields().strokeWidth > 10; }));
    window->settle();
    EXPECT_EQ(vm.undoStack().size(), steps + 1);
}

TEST_F(PanelFixture, HidesWhenTheArrowGoesOrTheToolChanges) {
    open(screenWhere(false)->availableGeometry().topLeft() + QPoint(100, 300), {60, 120}, {220, 180});
    vm.setCurrentTool(ToolKind::rect);
    EXPECT_TRUE(waitUntil([&] { return !panel()->isVisible(); }));
    EXPECT_EQ(vm.panelTargetArrow(), nullptr);

    // The other tool hid the panel and cleared its target, so the arrow tool and the panel are
    // both brought back before the second way of hiding is tried.
    vm.setCurrentTool(ToolKind::arrow);
    window->view().showArrowPanel(target);
    ASSERT_TRUE(waitUntil([&] { return panel()->isVisible(); }));
    vm.deleteLayer(target);
    EXPECT_TRUE(waitUntil([&] { return !panel()->isVisible(); }));
}

// The panel stays beside its arrow when the view scrolls or the editor's window moves.
TEST_F(PanelFixture, FollowsTheArrowWhenTheViewScrollsOrTheWindowMoves) {
    open(screenWhere(false)->availableGeometry().topLeft() + QPoint(100, 300), {160, 220}, {320, 280});
    // Works out the anchor anew on each call, so it follows both the scroll offset and the
    // window's position.
    auto besideTheArrow = [&] {
        const QPointF anchor = anchorOf(window->view(), *target);
        return std::abs(panel()->x() - (anchor.x() + 16)) <= 1 &&
               std::abs(panel()->y() - (anchor.y() - panel()->height() / 2.0)) <= 1;
    };
    ASSERT_TRUE(besideTheArrow());
    const QPoint before = panel()->pos();
    window->area().verticalScrollBar()->setValue(window->area().verticalScrollBar()->value() + 40);
    // The position must also differ from the old one; otherwise a scroll that moved nothing would
    // pass, with the panel still beside the arrow.
    EXPECT_TRUE(waitUntil([&] { return panel()->pos() != before && besideTheArrow(); }));
    const QPoint scrolled = panel()->pos();
    window->window().move(window->window().pos() + QPoint(30, 20));
    EXPECT_TRUE(waitUntil([&] { return panel()->pos() != scrolled && besideTheArrow(); }));
}
