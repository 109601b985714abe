// Dragging handles and layers, and the marquee: live changes without undo steps, one step
// at the release when something moved.
#include "GestureCanvas.h"

#include "layers/EllipseLayer.h"
#include "layers/FillLayer.h"
#include "layers/RectLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vesk;
using namespace vesk::test;
namespace G = PointerGesture;

namespace {

QRectF rectFieldOf(const LayerPtr& layer) { return static_cast<const RectLayer&>(*layer).fields().rect; }

} // namespace

TEST(HandleDrags, ArrowEndsAndBendsRecordOneStepOnlyWhenMoved) {
    const auto target = arrow({100, 100}, {300, 100});
    GestureCanvas c({target});
    c.vm.setCurrentTool(ToolKind::arrow);
    c.vm.setPanelTargetArrow(target);
    c.pointer.click({300, 100});
    EXPECT_EQ(c.undoSteps(), 0u) << "pressed and released without moving";

    c.pointer.drag({300, 100}, {320, 160});
    EXPECT_EQ(c.undoSteps(), 1u);
    const auto& moved = static_cast<const ArrowLayer&>(*c.vm.layers()[0]);
    EXPECT_EQ(moved.fields().end, QPointF(320, 160));
    EXPECT_EQ(c.vm.panelTargetArrow().get(), &moved);

    // The middle of the straight arrow, dragged: the curve passes through the pointer.
    c.pointer.drag(moved.curveMidpoint(), {210, 40});
    const auto& bent = static_cast<const ArrowLayer&>(*c.vm.layers()[0]);
    EXPECT_NEAR(bent.curvePoint(0.5).x(), 210, 1e-9);
    EXPECT_NEAR(bent.curvePoint(0.5).y(), 40, 1e-9);
    EXPECT_EQ(c.undoSteps(), 2u);
    c.vm.undo();
    c.vm.undo();
    EXPECT_EQ(c.vm.layers()[0], target);
}

TEST(HandleDrags, ShiftRotationSnapsToFifteenDegrees) {
    const LayerPtr shape = box({150, 150, 100, 60});
    GestureCanvas c({shape});
    c.vm.setCurrentTool(ToolKind::selection);
    // The rotate handle stands 24 above the top edge's middle, straight above the centre.
    const QPointF centre(200, 180), handle(200, 126);
    const std::pair<double, double> cases[] = {{22, 15}, {23, 30}, {-23, -30}};
    for (const auto& [turn, snapped] : cases) {
        c.vm.setSelectedLayer(c.vm.layers()[0]);
        c.pointer.press(handle);
        ASSERT_TRUE(c.under<G::Rotate>()) << turn;
        const double to = (turn - 90) * std::numbers::pi / 180;
        const QPointF at = centre + QPointF(std::cos(to), std::sin(to)) * 60;
        c.pointer.move(at, Qt::ShiftModifier);
        c.pointer.release(at, Qt::ShiftModifier);
        EXPECT_NEAR(static_cast<const RectLayer&>(*c.vm.layers()[0]).fields().rotation,
                    snapped * std::numbers::pi / 180, 1e-9)
            << turn;
        EXPECT_EQ(c.undoSteps(), 1u);
        c.vm.undo();
    }
}

TEST(HandleDrags, ResizingKeepsTwelveThenMirrors) {
    const LayerPtr shape = box({100, 100, 100, 50});
    GestureCanvas c({shape});
    c.vm.setCurrentTool(ToolKind::selection);
    struct Case {
        QPointF by;
        Qt::KeyboardModifiers modifiers;
        QRectF frame;
    } const cases[] = {
        {{-95, 0}, {}, {100, 100, 12, 50}},
        {{-130, 0}, {}, {70, 100, 30, 50}},
        {{50, 10}, Qt::ControlModifier, {100, 100, 150, 75}}, // Ctrl keeps the proportions
    };
    for (const Case& k : cases) {
        c.vm.setSelectedLayer(c.vm.layers()[0]);
        c.pointer.drag({200, 150}, QPointF(200, 150) + k.by, k.modifiers);
        EXPECT_EQ(rectFieldOf(c.vm.layers()[0]), k.frame);
        EXPECT_EQ(c.undoSteps(), 1u);
        c.vm.undo();
    }
}

// Alt makes a copy that moves, held at the press or pressed after the button (the first
// drag event); one undo takes back the copy with its move. Shift keeps the larger axis.
TEST(HandleDrags, MovesCopyOnAltAndKeepAnAxisOnShift) {
    const LayerPtr shape = box({100, 100, 60, 40});
    GestureCanvas c({shape});
    c.vm.setCurrentTool(ToolKind::selection);
    for (const bool altAtPress : {true, false}) {
        c.pointer.press({130, 120}, altAtPress ? Qt::AltModifier : Qt::NoModifier);
        c.pointer.move({150, 130}, Qt::AltModifier);
        c.pointer.move({170, 140});
        c.pointer.release({170, 140});
        ASSERT_EQ(c.vm.layers().size(), 2u) << altAtPress;
        EXPECT_EQ(c.vm.layers()[0], shape) << "the pressed layer stays";
        EXPECT_EQ(rectFieldOf(c.vm.layers()[1]), QRectF(140, 120, 60, 40));
        EXPECT_EQ(c.vm.selectedLayer(), c.vm.layers()[1]);
        EXPECT_EQ(c.undoSteps(), 1u);
        c.vm.undo();
        EXPECT_EQ(c.vm.layers(), LayerList{shape});
    }
    // Alt after the first drag event makes no copy.
    c.pointer.press({130, 120});
    c.pointer.move({131, 120});
    c.pointer.move({140, 120}, Qt::AltModifier);
    c.pointer.release({140, 120});
    EXPECT_EQ(c.vm.layers().size(), 1u);
    c.vm.undo();

    c.pointer.drag({130, 120}, {160, 130}, Qt::ShiftModifier);
    EXPECT_EQ(rectFieldOf(c.vm.layers()[0]), QRectF(130, 100, 60, 40));
}

TEST(HandleDrags, MarqueesSelectUnlockedLayersWithArea) {
    const LayerPtr a = box({20, 20, 40, 40}), b = box({100, 20, 40, 40}), third = box({200, 200, 40, 40});
    const LayerPtr lockedBox = box({60, 80, 30, 30});
    lockedBox->setLocked(true);
    const LayerPtr stroke = eraser({{30, 30}, {120, 40}}, 10);
    const LayerPtr fill = FillLayer::make({{0, 0, 1, 1}, 0.3, std::nullopt});
    GestureCanvas c({a, b, third, lockedBox, stroke, fill});
    c.vm.setCurrentTool(ToolKind::selection);

    // A 2 x 2 marquee is a click on empty canvas: it deselects, unless Shift is held.
    c.vm.setSelectedLayer(third);
    c.pointer.drag({300, 100}, {302, 102}, Qt::ShiftModifier);
    EXPECT_EQ(c.vm.selectedLayer(), third);
    c.pointer.drag({300, 100}, {302, 102});
    EXPECT_FALSE(c.vm.selectedLayer());

    // Over two layers with Shift while a third is singly selected: all three, no single.
    c.vm.setSelectedLayer(third);
    c.pointer.drag({10, 10}, {150, 120}, Qt::ShiftModifier);
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{a.get(), b.get(), third.get()}));
    EXPECT_FALSE(c.vm.selectedLayer());
    EXPECT_EQ(c.undoSteps(), 0u);
    // Never the locked box, the eraser stroke or the full-image fill.
    c.pointer.drag({385, 285}, {5, 5});
    EXPECT_EQ(c.vm.multiSelection(), (LayerIdSet{a.get(), b.get(), third.get()}));
}

// A handle gesture whose layer is no longer of its kind does nothing, but the release
// still ends it.
TEST(HandleDrags, AGestureWhoseLayerChangedKindEndsQuietly) {
    const auto target = arrow({100, 100}, {300, 100});
    const LayerPtr other = box({50, 200, 40, 40});
    GestureCanvas c({target, other});
    c.vm.setCurrentTool(ToolKind::arrow);
    c.vm.setPanelTargetArrow(target);
    c.pointer.press({300, 100});
    ASSERT_TRUE(c.under<G::ArrowHandle>());
    c.vm.setSelectedLayer(other);
    c.pointer.move({320, 140});
    c.pointer.release({320, 140});
    EXPECT_EQ(c.vm.layers(), (LayerList{target, other}));
    EXPECT_TRUE(c.under<G::None>());
    EXPECT_EQ(c.undoSteps(), 0u);
}
