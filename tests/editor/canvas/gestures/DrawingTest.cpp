// Layers drawn with a drag: two-point tools, the pen, the free-form mosaic, the callout
// and the eraser.
#include "GestureCanvas.h"

#include "editor/ToolStyleState.h"
#include "layers/CalloutLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The cast is unchecked, so pass only a layer known to be a RectLayer.
QRectF rectOf(const LayerPtr& layer) { return static_cast<const RectLayer&>(*layer).fields().rect; }

} // namespace

TEST(Drawing, TwoPointDragsLeaveTheDeadZoneOnceAndUndoInOneStep) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::rect);
    // An offset of exactly 3 on both axes still counts as inside the dead zone, so nothing is
    // drawn.
    c.pointer.drag({100, 100}, {103, 103});
    EXPECT_TRUE(c.vm.layers().empty()) << "within 3 on both axes";
    EXPECT_EQ(c.undoSteps(), 0u);

    c.pointer.press({100, 100});
    // Passing 3 on one axis is enough: 3.5 across and 0 down already makes a layer, with a
    // rectangle of no height.
    c.pointer.move({103.5, 100});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(rectOf(c.vm.layers()[0]), QRectF(100, 100, 3.5, 0));
    c.pointer.move({101, 101}); // back inside: the layer follows all the same
    c.pointer.release({101, 101});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    EXPECT_EQ(rectOf(c.vm.layers()[0]), QRectF(100, 100, 1, 1));
    // The layer appeared at the first move and changed at the second, yet the whole drag is a
    // single undo step.
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_FALSE(c.vm.styles()->recentStyles(ToolKind::rect).empty());
    c.vm.undo();
    EXPECT_TRUE(c.vm.layers().empty());

    // Shift and Alt, read from every event.
    c.vm.setCurrentTool(ToolKind::ellipse);
    // With Alt the press point is the centre: offsets of 10 and 20 reach both ways from (50, 50),
    // giving 40 to 60 across and 30 to 70 down.
    c.pointer.drag({50, 50}, {60, 70}, Qt::AltModifier);
    EXPECT_EQ(static_cast<const EllipseLayer&>(*c.vm.layers()[0]).fields().rect, QRectF(40, 30, 20, 40));
    c.vm.setCurrentTool(ToolKind::rect);
    c.pointer.press({200, 100});
    // Shift makes a square of the longer side, so 40 by 10 becomes 40 by 40.
    c.pointer.move({240, 110}, Qt::ShiftModifier);
    c.pointer.release({240, 110}, Qt::ShiftModifier);
    // Index 1, since the ellipse is still at index 0.
    EXPECT_EQ(rectOf(c.vm.layers()[1]), QRectF(200, 100, 40, 40));
}

TEST(Drawing, APenStrokeIsOneStepWithItsStyleRememberedAtTheRelease) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::pen);
    c.vm.styles()->setStrokeWidth(7);
    c.pointer.press({50, 50});
    for (int i = 1; i <= 20; ++i)
        c.pointer.move({50.0 + i * 5, 50.0 + (i % 3)});
    // While the stroke is under way its style is not yet among the recent ones; the release puts
    // it there.
    EXPECT_TRUE(c.vm.styles()->recentStyles(ToolKind::pen).empty());
    c.pointer.release({150, 50});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    const auto& pen = static_cast<const PenLayer&>(*c.vm.layers()[0]);
    // The press and 20 moves make 21. The release at (150, 50) does not raise the count, although
    // the last move was at (150, 52).
    EXPECT_EQ(pen.fields().points.size(), 21u) << "every event's point";
    EXPECT_EQ(pen.fields().strokeWidth, 7);
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_FALSE(c.vm.styles()->recentStyles(ToolKind::pen).empty());
    EXPECT_TRUE(c.vm.styles()->penAccumulated().empty());
    // A click of the pen leaves nothing.
    c.pointer.click({300, 200});
    EXPECT_EQ(c.vm.layers().size(), 1u);
}

TEST(Drawing, FreeFormMosaicsTakeSpacedPointsAndNeedThree) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::mosaic);
    c.vm.styles()->setMosaicShape(MosaicShape::polygon);
    c.pointer.press({100, 100});
    c.pointer.move({101, 101}); // too close: no point, no layer yet
    c.pointer.move({130, 100});
    // The press and (130, 100) are the only points kept so far, one short of an area.
    EXPECT_TRUE(c.vm.layers().empty()) << "two points make nothing";
    c.pointer.move({131, 100}); // too close again, but the layer is rebuilt
    c.pointer.move({130, 140});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    const auto& mosaic = static_cast<const MosaicLayer&>(*c.vm.layers()[0]);
    EXPECT_EQ(mosaic.fields().polygonPoints.size(), 3u);
    // The rectangle bounds the three kept points (100, 100), (130, 100) and (130, 140), hence 30
    // by 40.
    EXPECT_EQ(mosaic.fields().rect, QRectF(100, 100, 30, 40));
    c.pointer.release({130, 140});
    EXPECT_EQ(c.undoSteps(), 1u);

    // One step means one move, straight to the end point, so the outline has only the press and
    // that move.
    c.pointer.drag({200, 200}, {240, 200}, {}, 1); // an outline of two points
    EXPECT_EQ(c.vm.layers().size(), 1u);
}

TEST(Drawing, CalloutsArePreviewedAndAddedAtTheRelease) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::callout);
    c.pointer.press({100, 100});
    c.pointer.move({300, 200});
    EXPECT_TRUE(c.vm.layers().empty()) << "previewed only";
    // The bubble takes the far 65% of the drag on each axis: of 200 by 100 it skips 70 and 35,
    // starting at (170, 135). The press point becomes the tail's tip.
    EXPECT_EQ(c.view().gesture().pendingCalloutRect, QRectF(QPointF(170, 135), QPointF(300, 200)));
    c.pointer.release({300, 200});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    const auto& bubble = static_cast<const CalloutLayer&>(*c.vm.layers()[0]);
    EXPECT_EQ(bubble.fields().rect, QRectF(QPointF(170, 135), QPointF(300, 200)));
    EXPECT_EQ(bubble.fields().tails, std::vector<QPointF>{QPointF(100, 100)});
    // The font size is worked out from the bubble's final shape, rectangle and padding, and the
    // tool style must take on the same value.
    const double size = CalloutLayer::suggestedFontSize(bubble.fields().shape, bubble.fields().rect, bubble.fields().padding);
    EXPECT_EQ(bubble.fields().fontSize, size);
    EXPECT_EQ(c.vm.styles()->fontSize(), size);
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_FALSE(c.view().gesture().pendingCalloutRect);

    // The same 65% of a 40 by 10 drag; the layer count stays as it was.
    c.pointer.drag({100, 100}, {140, 110}); // 26 x 6.5: too small
    EXPECT_EQ(c.vm.layers().size(), 1u);
}

TEST(Drawing, EraserStrokesLeaveOneStepOrNoTrace) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::eraser);
    c.vm.styles()->setEraserWidth(20);
    c.pointer.press({100, 100});
    c.pointer.move({100.2, 100.1}); // closer than 0.5: nothing added
    c.pointer.move({140, 110});
    c.pointer.move({180, 100});
    c.pointer.release({180, 100});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    const auto& stroke = static_cast<const EraserStrokeLayer&>(*c.vm.layers()[0]);
    // The move to (100.2, 100.1) is about 0.22 from the press and is dropped; the release repeats
    // the last point without adding it again.
    EXPECT_EQ(stroke.fields().points, (std::vector<QPointF>{{100, 100}, {140, 110}, {180, 100}}));
    EXPECT_EQ(c.undoSteps(), 1u);
    // (140, 110) lies on the stroke's path, so the erased copy of the image is fully transparent
    // there.
    EXPECT_EQ(qAlpha(c.vm.erasedBaseImage()->pixel(140, 110)), 0);

    // Wholly outside the image: removed at the release, no step.
    c.pointer.drag({-100, -80}, {-40, -60});
    EXPECT_EQ(c.vm.layers().size(), 1u);
    // Still the one step of the first stroke, so the undo below takes back that stroke and not the
    // discarded one.
    EXPECT_EQ(c.undoSteps(), 1u);
    c.vm.undo();
    EXPECT_TRUE(c.vm.layers().empty());
    // With no stroke left, the erased image must match the base image pixel for pixel.
    EXPECT_EQ(*c.vm.erasedBaseImage(), c.vm.baseImage());
}
