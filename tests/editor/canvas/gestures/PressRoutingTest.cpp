// What a press on the canvas picks and starts, driven by mouse events on the real widget.
#include "GestureCanvas.h"

#include "editor/ToolStyleState.h"
#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "layers/CalloutLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PenLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace vesk;
using namespace vesk::test;
namespace G = PointerGesture;

namespace {

// The bitmap stays 16 x 16 whatever the rect, which alone gives the place on the canvas. It is
// filled at once because a new QImage holds uninitialised pixels.
LayerPtr picture(QRectF rect) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 120, 200));
    return PasteImageLayer::make({image, rect});
}

// Sets the flag on the layer passed in and returns the same pointer, so it can wrap a constructor
// call and the test can still compare identities later.
LayerPtr locked(LayerPtr layer) {
    layer->setLocked(true);
    return layer;
}

LayerPtr text(QPointF at) {
    TextLayer::Fields f;
    f.position = at;
    f.text = QStringLiteral("Hello");
    f.color = {0, 0, 0, 1};
    f.fontSize = 24;
    return TextLayer::make(f);
}

// The rotation is in radians. Tails are passed as stored, before the turn, so with a rotation they
// are drawn at another place than the one given here.
std::shared_ptr<const CalloutLayer> callout(QRectF rect, std::vector<QPointF> tails, double rotation = 0) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.tails = std::move(tails);
    f.color = {0.2, 0.4, 0.9, 1};
    f.rotation = rotation;
    return CalloutLayer::make(f);
}

} // namespace

TEST(PressRouting, AltClickUnlocksTheLockedLayerOnTop) {
    const LayerPtr under = box({50, 50, 100, 100}, Qt::blue);
    const LayerPtr top = locked(box({80, 80, 100, 100}));
    GestureCanvas c({under, top});
    c.vm.setCurrentTool(ToolKind::selection);
    // The point lies in both boxes, which span 50 to 150 and 80 to 180 on each axis. The press
    // ends with the unlocking: neither the box just unlocked nor the open one beneath it gets
    // selected.
    c.pointer.click({120, 120}, Qt::AltModifier);
    EXPECT_FALSE(top->isLocked());
    EXPECT_EQ(c.vm.layers()[1], top) << "unlocked in place, not replaced";
    EXPECT_EQ(c.undoSteps(), 0u) << "unlocking is not part of the history";
    EXPECT_FALSE(c.vm.selectedLayer());

    // An unlocked layer on top of a locked one: the press goes on and picks it.
    const LayerPtr lockedUnder = locked(box({200, 50, 100, 100}, Qt::blue));
    const LayerPtr openTop = box({230, 80, 100, 100});
    c.vm.setLayers({lockedUnder, openTop});
    c.pointer.click({260, 110}, Qt::AltModifier);
    // Alt looks at the topmost layer only. The point is inside both boxes again, but the open one
    // is on top, so the locked one beneath keeps its lock.
    EXPECT_TRUE(lockedUnder->isLocked());
    EXPECT_EQ(c.vm.selectedLayer(), openTop);
}

// The model holds either a single selected layer or a set. The first Shift click moves the single
// layer into the set together with the clicked one and clears the single selection. A second click
// on a member takes it out, and a set reduced to one layer stays a set.
TEST(PressRouting, ShiftClicksToggleMembership) {
    const LayerPtr a = box({20, 20, 60, 60}), b = box({120, 20, 60, 60}), c1 = box({220, 20, 60, 60});
    const LayerPtr lockedPicture = locked(picture({20, 150, 120, 100}));
    const LayerPtr belowLockedBox = box({200, 150, 100, 100}, Qt::blue);
    const LayerPtr lockedBox = locked(box({220, 170, 60, 60}));
    GestureCanvas c({a, b, c1, lockedPicture, belowLockedBox, lockedBox});
    c.vm.setCurrentTool(ToolKind::selection);
    c.vm.setSelectedLayer(a);
    c.pointer.click({150, 50}, Qt::ShiftModifier);
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{a.get(), b.get()}));
    EXPECT_FALSE(c.vm.selectedLayer());
    c.pointer.click({150, 50}, Qt::ShiftModifier);
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{a.get()}));

    // A locked rectangle on top is passed over: the one below is toggled.
    c.pointer.click({250, 200}, Qt::ShiftModifier);
    // The point (250, 200) is inside the locked box, 220 to 280 by 170 to 230, and inside the open
    // box below it, 200 to 300 by 150 to 250.
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{a.get(), belowLockedBox.get()}));
    // A locked pasted picture ends the walk: an additive marquee starts instead.
    c.pointer.press({60, 200}, Qt::ShiftModifier);
    // An ASSERT, because std::get on the next line throws when another gesture is under way.
    ASSERT_TRUE(c.under<G::Marquee>());
    EXPECT_TRUE(std::get<G::Marquee>(c.view().pointerGesture()).marqueeAdditive);
    c.pointer.release({60, 200}, Qt::ShiftModifier);
    // Released where it was pressed, the additive marquee covers nothing and leaves the set as it
    // was.
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{a.get(), belowLockedBox.get()}));
}

TEST(PressRouting, StepsGoOnPicturesThatOtherToolsPick) {
    const LayerPtr pic = picture({50, 50, 200, 150});
    GestureCanvas c({pic});
    c.vm.setCurrentTool(ToolKind::step);
    for (const QPointF at : {QPointF(100, 100), QPointF(150, 120)}) {
        // Counted anew in each round, so every click has to add exactly one step of its own.
        const std::size_t steps = c.undoSteps();
        c.pointer.click(at);
        EXPECT_EQ(c.undoSteps(), steps + 1);
    }
    // The picture stays at index 0 and the new steps are stacked above it in the order of the
    // clicks.
    ASSERT_EQ(c.vm.layers().size(), 3u);
    const auto& first = static_cast<const StepLayer&>(*c.vm.layers()[1]);
    const auto& second = static_cast<const StepLayer&>(*c.vm.layers()[2]);
    EXPECT_EQ(first.fields().number, 1);
    EXPECT_EQ(second.fields().number, 2);
    EXPECT_EQ(first.fields().center, QPointF(100, 100));
    // The counter holds the number that comes next: 3 after steps 1 and 2.
    EXPECT_EQ(c.vm.styles()->stepCount(), 3);

    c.vm.setLayers({pic});
    c.vm.setCurrentTool(ToolKind::pen);
    // The same point on the same picture as the first step, but the pen picks the picture and
    // starts to move it instead of drawing.
    c.pointer.press({100, 100});
    EXPECT_EQ(c.vm.selectedLayer(), pic);
    EXPECT_TRUE(c.under<G::LayerMove>());
    c.pointer.move({110, 100});
    c.pointer.release({110, 100});
    // The layer held by the test still reports its old bounds. The move puts a changed layer in
    // the list, so the two can be compared.
    EXPECT_EQ(c.vm.layers()[0]->bounds(), pic->bounds().translated(10, 0));
}

TEST(PressRouting, PickingSwitchesToTheLayersToolAndStyle) {
    const auto target = arrow({40, 40}, {200, 60});
    MosaicLayer::Fields m;
    m.rect = {250, 150, 100, 80};
    m.style = MosaicStyle::gaussian;
    m.intensity = 17;
    m.shape = MosaicShape::ellipse;
    const LayerPtr blur = MosaicLayer::make(m);
    PenLayer::Fields p;
    p.points = {{40, 200}, {120, 260}};
    p.color = {0, 0, 0, 1};
    p.strokeWidth = 8;
    const LayerPtr pen = PenLayer::make(p);
    GestureCanvas c({target, blur, pen});

    // The rectangle tool on an arrow: the arrow is picked, its tool comes up with the panel.
    c.vm.setCurrentTool(ToolKind::rect);
    // Halfway between the arrow's ends: (40, 40) and (200, 60) give (120, 50).
    c.pointer.click({120, 50});
    EXPECT_EQ(c.vm.selectedLayer(), target);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::arrow);
    ASSERT_TRUE(c.view().arrowPanel());
    EXPECT_TRUE(c.view().arrowPanel()->isShown());
    EXPECT_EQ(c.vm.panelTargetArrow(), target);
    // Empty canvas deselects; the next drag draws an arrow.
    c.pointer.click({300, 30});
    EXPECT_FALSE(c.vm.selectedLayer());
    // Picking the arrow changed the tool and deselecting does not change it back, so this drag
    // adds an arrow as the fourth layer and not a rectangle.
    c.pointer.drag({300, 40}, {380, 90});
    ASSERT_EQ(c.vm.layers().size(), 4u);
    EXPECT_EQ(c.vm.layers().back()->kind(), LayerKind::arrow);

    // A mosaic hands its style to the mosaic tool; a pen stroke keeps the selection tool.
    c.vm.setCurrentTool(ToolKind::selection);
    c.pointer.click({300, 190});
    EXPECT_EQ(c.vm.currentTool(), ToolKind::mosaic);
    EXPECT_EQ(c.vm.styles()->mosaicStyle(), MosaicStyle::gaussian);
    // The layer's intensity of 17 arrives as the blur radius, since its style is gaussian.
    EXPECT_EQ(c.vm.styles()->blurRadius(), 17);
    EXPECT_EQ(c.vm.styles()->mosaicShape(), MosaicShape::ellipse);
    c.vm.setCurrentTool(ToolKind::selection);
    // The middle of the pen stroke: (40, 200) and (120, 260) give (80, 230). The tool was set back
    // to selection just before, because the mosaic had switched it.
    c.pointer.click({80, 230});
    EXPECT_EQ(c.vm.selectedLayer(), pen);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::selection);
}

TEST(PressRouting, DoubleClicksOnTextOpenTheEditorExceptWithTheCropTool) {
    const LayerPtr words = text({100, 100});
    GestureCanvas c({words});
    // The size of the text depends on the fonts of the machine, so the point is taken from the
    // bounds and not written out.
    const QPointF on = words->bounds().center();
    c.vm.setCurrentTool(ToolKind::crop);
    c.pointer.click(on);
    // Press and release are sent apart here, so that the gesture can be looked at while the button
    // is still down.
    c.pointer.secondPress(on);
    EXPECT_TRUE(c.under<G::Crop>()) << "a crop press";
    c.pointer.release(on);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::crop);

    c.vm.setCurrentTool(ToolKind::selection);
    c.pointer.doubleClick(on);
    EXPECT_EQ(c.vm.currentTool(), ToolKind::text);
}

// Arrow handles are grabbed within 10 image units at any zoom; resize handles within 10 on
// screen, so 5 units at zoom 2.
TEST(PressRouting, HandleReachFollowsTheZoomOnlyForResizeHandles) {
    const auto target = arrow({100, 100}, {300, 100});
    const LayerPtr frame = box({100, 180, 100, 60});
    GestureCanvas c({target, frame});
    c.vm.setCurrentTool(ToolKind::arrow);
    for (const double zoom : {0.5, 1.0, 2.0}) {
        c.window.area().setMagnification(zoom, QPointF(0, 0));
        c.window.settle();
        c.vm.setPanelTargetArrow(target);
        // The arrow ends at x = 300, so this press is 9.9 image units away. On screen that is 4.95
        // pixels at zoom 0.5 and 19.8 at zoom 2; a reach measured on screen would miss at zoom 2.
        c.pointer.press({309.9, 100});
        EXPECT_TRUE(c.under<G::ArrowHandle>()) << zoom;
        c.pointer.release({309.9, 100});
        // Cleared so that the next round starts without a target and sets its own.
        c.vm.setPanelTargetArrow(nullptr);
    }
    c.window.area().setMagnification(2, QPointF(0, 0));
    c.window.settle();
    c.vm.setCurrentTool(ToolKind::rect);
    // The frame's corner is at (200, 240). At zoom 2, 4.9 units are 9.8 pixels and within reach,
    // while the 5.1 units of the next press are 10.2 and outside it.
    c.pointer.press({204.9, 240});
    EXPECT_TRUE(c.under<G::LayerResize>());
    c.pointer.release({204.9, 240});
    c.pointer.press({205.1, 240});
    EXPECT_FALSE(c.under<G::LayerResize>());
    c.pointer.release({205.1, 240});
}

// The number of handles follows the control points: none gives three, one gives five, two give
// six. Each handle is then pressed at its own point and has to be the one that is grabbed, so no
// handle may hide another.
TEST(PressRouting, ArrowsOfferThreeFiveOrSixHandles) {
    using Kind = CanvasHandles::ArrowHandleKind;
    const auto straight = arrow({60, 100}, {300, 100});
    const auto curved = straight->withControlPoints(QPointF(180, 20), std::nullopt);
    const auto cubic = straight->withControlPoints(QPointF(120, 20), QPointF(250, 200));
    struct Case {
        std::shared_ptr<const ArrowLayer> arrow;
        std::vector<Kind> handles;
    } const cases[] = {
        {straight, {Kind::start, Kind::end, Kind::mid}},
        {curved, {Kind::start, Kind::end, Kind::mid, Kind::quarter1, Kind::quarter2}},
        {cubic, {Kind::start, Kind::end, Kind::mid, Kind::quarter1, Kind::quarter2, Kind::mid2}},
    };
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::arrow);
    for (const Case& k : cases) {
        c.vm.setLayers({k.arrow});
        GestureCanvas::deliver();
        const auto points = CanvasHandles::arrowHandlePoints(*k.arrow);
        // Only the count is compared with the table. The order differs: mid2 is the fourth point
        // returned but the last kind listed for the cubic arrow.
        ASSERT_EQ(points.size(), k.handles.size());
        for (const auto& [kind, at] : points) {
            // Set again before each press, so that no handle depends on what the press and release
            // before it left behind.
            c.vm.setPanelTargetArrow(k.arrow);
            c.pointer.press(at);
            ASSERT_TRUE(c.under<G::ArrowHandle>());
            EXPECT_EQ(std::get<G::ArrowHandle>(c.view().pointerGesture()).arrowHandleDrag, kind);
            c.pointer.release(at);
        }
    }
    // mid2 sits on the second control point itself.
    EXPECT_EQ(CanvasHandles::arrowHandlePoints(*cubic)[3].second, QPointF(250, 200));
}

TEST(PressRouting, ATurnedCalloutsTailIsGrabbedWhereItIsDrawn) {
    // Turned by 90° about (150, 130): the tail stored at (250, 130) is drawn at (150, 230).
    const auto bubble = callout({100, 100, 100, 60}, {{250, 130}}, std::numbers::pi / 2);
    GestureCanvas c({bubble});
    c.vm.setSelectedLayer(bubble);
    c.vm.setCurrentTool(ToolKind::selection);
    // The stored position is empty canvas: the turned body covers only 120 to 180 by 80 to 180.
    c.pointer.press({250, 130});
    EXPECT_FALSE(c.under<G::CalloutTail>());
    c.pointer.release({250, 130});
    // Selected again, because a press on empty canvas can clear the selection, and the tail is to
    // be grabbed on a selected callout.
    c.vm.setSelectedLayer(bubble);
    c.pointer.press({150, 230});
    ASSERT_TRUE(c.under<G::CalloutTail>());
    // Dragged, the drawn tail stays under the pointer.
    c.pointer.move({170, 240});
    c.pointer.release({170, 240});
    const auto& moved = static_cast<const CalloutLayer&>(*c.vm.layers()[0]);
    // What is stored differs from what is drawn. The drawn tail at (170, 240) is (20, 110) from
    // the centre (150, 130); turned back by 90° that is (110, -20), so the tail is stored at (260,
    // 110). The check uses the drawn points, with a small tolerance for the sine and cosine.
    const auto drawn = CanvasHandles::calloutTailPoints(moved);
    EXPECT_NEAR(drawn[0].x(), 170, 1e-9);
    EXPECT_NEAR(drawn[0].y(), 240, 1e-9);
    EXPECT_EQ(c.undoSteps(), 1u);
}

TEST(PressRouting, RegionFillsRunOneAtATimeAndOnlyForTheirCanvas) {
    const QImage base = splitImage(400, 300, 200, Qt::white, Qt::black);
    {
        GestureCanvas c({}, base);
        c.vm.setCurrentTool(ToolKind::fill);
        c.vm.styles()->setFillMode(FillMode::region);
        c.pointer.deliverEach = false; // two quick presses
        c.pointer.click({50, 50});
        EXPECT_TRUE(c.vm.styles()->fillRegionBusy());
        c.pointer.click({60, 60}); // ignored while the first runs
        // The busy flag is what turns the second click away, so the test waits for it to clear and
        // then delivers what is still queued before it counts layers.
        ASSERT_TRUE(waitUntil([&] { return !c.vm.styles()->fillRegionBusy(); }));
        GestureCanvas::deliver();
        ASSERT_EQ(c.vm.layers().size(), 1u);
        EXPECT_EQ(c.vm.layers()[0]->kind(), LayerKind::regionFill);
        EXPECT_EQ(c.undoSteps(), 1u);
    }
    // The canvas is replaced before the fill ends: nothing is added, and the model takes
    // the next fill.
    EditorVM vm(base);
    {
        // The model is declared outside this block and so outlives the window. GestureCanvas holds
        // both together and could not show a canvas going away while its model stays.
        CanvasWindow window(vm);
        window.show();
        Pointer pointer(window.view());
        pointer.deliverEach = false; // the canvas goes before the fill can end
        vm.setCurrentTool(ToolKind::fill);
        pointer.click({50, 50});
        EXPECT_TRUE(vm.styles()->fillRegionBusy());
    }
    // The flag has to clear although the canvas that started the fill is gone; if it stayed set,
    // the model would ignore later fills.
    ASSERT_TRUE(waitUntil([&] { return !vm.styles()->fillRegionBusy(); }));
    // Delivered before the checks, so that a late result would already show up as a layer or an
    // undo step.
    GestureCanvas::deliver();
    EXPECT_TRUE(vm.layers().empty());
    EXPECT_EQ(vm.undoStack().size(), 0u);
}
