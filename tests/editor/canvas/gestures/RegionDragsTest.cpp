// Drags on the canvas rectangle and the base image: canvas handles, crops, cut-out bands
// and the text-recognition region.
#include "GestureCanvas.h"

#include "editor/ToolStyleState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

TEST(RegionDrags, CanvasHandlesResizeTheCanvasAsOneStep) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::arrow);
    struct Case {
        QPointF handle, to;
        QRectF canvas;
    } const cases[] = {
        {{400, 150}, {10, 150}, {0, 0, 20, 300}},
        {{0, 150}, {390, 150}, {380, 0, 20, 300}},
        {{0, 150}, {500, 150}, {380, 0, 20, 300}},
    };
    // The canvas keeps at least 20 units and the opposite edge stays fixed. Dragging the left edge
    // to 390 would leave 10, so it stops at 400 - 20 = 380. At 500, past the right edge, it stops
    // there too, without mirroring.
    for (const Case& k : cases) {
        c.pointer.drag(k.handle, k.to);
        EXPECT_EQ(c.vm.canvasRect(), k.canvas);
        // Undone in each round, so every case starts from 400 x 300 and the history is empty
        // afterwards.
        c.vm.undo();
        EXPECT_EQ(c.vm.canvasRect(), QRectF(0, 0, 400, 300));
    }
    // Grown to the left and top: the view follows during the drag, one step at the end.
    c.pointer.press({0, 0});
    c.pointer.move({-25, -15});
    EXPECT_EQ(c.view().shownCanvasRect(), QRectF(-25, -15, 425, 315));
    // The origin is the margin of 24 plus the growth: 24 + 25 and 24 + 15.
    EXPECT_EQ(c.view().drawOrigin(), QPointF(49, 39));
    EXPECT_EQ(c.vm.canvasRect(), QRectF(0, 0, 400, 300)) << "the model waits for the release";
    c.pointer.move({-50, -30});
    c.pointer.release({-50, -30});
    // Measured from the press and not added to the earlier move: 400 + 50 by 300 + 30.
    EXPECT_EQ(c.vm.canvasRect(), QRectF(-50, -30, 450, 330));
    EXPECT_EQ(c.undoSteps(), 1u);
    c.vm.undo();
    EXPECT_EQ(c.vm.canvasRect(), QRectF(0, 0, 400, 300));
    // Pressed and released in place: nothing.
    c.pointer.click({400, 300});
    EXPECT_EQ(c.undoSteps(), 0u);
}

// The document grows to the left with the pending canvas; the view scrolls with it, so the
// edge being dragged stays under the pointer instead of running away from it.
TEST(RegionDrags, AnEdgeGrowingLeftStaysUnderThePointer) {
    GestureCanvas c;
    c.window.area().setMagnification(2, QPointF(0, 0));
    c.window.settle();
    c.vm.setCurrentTool(ToolKind::arrow);
    c.pointer.press({0, 150});
    for (const double x : {-10.0, -30.0, -45.0}) {
        // Taken before the move, as the place on screen where the pointer will be. Without the
        // scrolling, the step from -10 to -30 at zoom 2 would push the edge 40 pixels to the right
        // of it.
        const QPointF at = c.view().transform().toViewport(QPointF(x, 150));
        c.pointer.move({x, 150});
        EXPECT_EQ(c.view().shownCanvasRect().left(), x);
        const QPointF now = c.view().transform().toViewport(QPointF(x, 150));
        EXPECT_NEAR(now.x(), at.x(), 1) << x;
        EXPECT_NEAR(now.y(), at.y(), 1) << x;
    }
    c.pointer.release({-45, 150});
    EXPECT_EQ(c.vm.canvasRect(), QRectF(-45, 0, 445, 300));
}

// At zoom 0.1 a drag can reach far beyond the image; the canvas it commits can still be
// saved and rendered.
TEST(RegionDrags, FarDragsAtASmallZoomStaySavable) {
    GestureCanvas c({}, filledImage(400, 300, Qt::white), QSize(320, 240));
    c.window.area().setMagnification(0.1, QPointF(0, 0));
    c.window.settle();
    c.vm.setCurrentTool(ToolKind::crop);
    c.pointer.drag({-2000, -2000}, {80000, 60000}, {}, 3);
    c.vm.setCurrentTool(ToolKind::arrow);
    // The corner is read from the model, because the crop before it decides where the canvas now
    // ends.
    c.pointer.drag(c.vm.canvasRect().bottomRight(), c.vm.canvasRect().bottomRight() + QPointF(90000, 90000), {}, 3);
    // Both drags have to be committed; otherwise the save below would not test a far-reaching
    // canvas.
    ASSERT_EQ(c.undoSteps(), 2u);
    QTemporaryDir dir;
    const auto saved = c.vm.writeDocument(dir.filePath(QStringLiteral("far.vesk")));
    // The error is read only when the save failed, since a successful result holds none.
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().description.toStdString());
}

TEST(RegionDrags, CropsOfTwentyOrMoreBecomeTheCanvas) {
    GestureCanvas c;
    c.vm.setCurrentTool(ToolKind::crop);
    // 15 units wide, so it is dropped although it is 190 high: both sides must reach the minimum.
    // The next crop is exactly 20 wide and is taken.
    c.pointer.drag({10, 10}, {25, 200});
    EXPECT_EQ(c.vm.canvasRect(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(c.undoSteps(), 0u);
    c.pointer.press({10, 10});
    c.pointer.move({30, 400});
    EXPECT_EQ(c.view().gesture().pendingCanvasRect, QRectF(10, 10, 20, 390));
    c.pointer.release({30, 400});
    EXPECT_EQ(c.vm.canvasRect(), QRectF(10, 10, 20, 390)) << "even beyond the image";
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_FALSE(c.view().gesture().pendingCanvasRect);
}

TEST(RegionDrags, CutOutBandsAreAtLeastSixThick) {
    GestureCanvas c({}, splitImage(400, 300, 200, Qt::white, Qt::black));
    c.vm.setCurrentTool(ToolKind::cutout);
    c.vm.styles()->setCutOutOrientation(CutOutOrientation::vertical);
    c.pointer.press({100, 100});
    c.pointer.move({102, 150});
    // The drag covers only 100 to 102. The band is widened to 6 about its middle, 101, which gives
    // 98 to 104, and it spans the full height whatever the pointer's y.
    EXPECT_EQ(c.view().gesture().cutOutPendingRect, QRectF(98, 0, 6, 300));
    c.pointer.release({102, 150});
    EXPECT_EQ(c.vm.baseImage().width(), 394) << "the band is cut out of the image";
    EXPECT_EQ(c.undoSteps(), 1u);
    EXPECT_FALSE(c.view().gesture().cutOutPendingRect);
}

TEST(RegionDrags, TextRecognitionPicksOneRegionOrCancels) {
    GestureCanvas c;
    ToolStyleState& s = *c.vm.styles();
    std::optional<QRectF> picked;
    int cancelled = 0;
    // Sets the mode and both handlers again for each pick, because a finished pick clears them
    // whether it was taken or cancelled.
    auto arm = [&] {
        s.setOcrRegionPickMode(true);
        s.setOcrRegionHandler([&](QRectF r) { picked = r; });
        s.setOcrRegionCancelHandler([&] { ++cancelled; });
    };
    arm();
    // 9 units wide and 200 high: one short side is enough to cancel.
    c.pointer.drag({50, 50}, {59, 250});
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(picked);
    EXPECT_FALSE(s.ocrRegionPickMode());
    EXPECT_FALSE(s.ocrRegionHandler());
    arm();
    c.pointer.drag({50, 50}, {150, 120});
    EXPECT_EQ(picked, QRectF(50, 50, 100, 70));
    EXPECT_EQ(cancelled, 1);
    // The region goes to the handler only and leaves no layer behind.
    EXPECT_TRUE(c.vm.layers().empty());
}
