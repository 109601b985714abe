// Where the gestures do better than replacing whatever lies on top or applying a result to
// whatever the model holds.
#include "CanvasDocuments.h"
#include "GestureCanvas.h"

#include "editor/ToolStyleState.h"
#include "layers/RectLayer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

// A region fill that arrives while a rectangle is dragged lands on top of it; the drag
// goes on replacing its own rectangle, so both stay.
TEST(GestureFaults, AFillArrivingDuringADragKeepsBothLayers) {
    GestureCanvas c({}, splitImage(400, 300, 200, Qt::white, Qt::black));
    c.pointer.deliverEach = false;
    c.vm.setCurrentTool(ToolKind::fill);
    c.pointer.click({300, 150});
    c.vm.setCurrentTool(ToolKind::rect);
    c.pointer.press({40, 40});
    c.pointer.move({80, 60});
    ASSERT_EQ(c.vm.layers().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !c.vm.styles()->fillRegionBusy(); }));
    GestureCanvas::deliver();
    ASSERT_EQ(c.vm.layers().size(), 2u);
    c.pointer.deliverEach = true;
    c.pointer.move({100, 90});
    c.pointer.release({100, 90});
    ASSERT_EQ(c.vm.layers().size(), 2u);
    EXPECT_EQ(c.vm.layers()[0]->kind(), LayerKind::rect);
    EXPECT_EQ(static_cast<const RectLayer&>(*c.vm.layers()[0]).fields().rect, QRectF(40, 40, 60, 50));
    EXPECT_EQ(c.vm.layers()[1]->kind(), LayerKind::regionFill);
    EXPECT_EQ(c.undoSteps(), 2u);
}

// A fill worked out on one base image is dropped when another is back by the time it
// arrives: its mask would land in the wrong places.
TEST(GestureFaults, AFillForAnImageThatWasUndoneIsDropped) {
    GestureCanvas c({}, splitImage(400, 300, 200, Qt::white, Qt::black));
    c.vm.setCurrentTool(ToolKind::cutout);
    c.vm.styles()->setCutOutOrientation(CutOutOrientation::vertical);
    c.pointer.drag({100, 100}, {140, 150});
    ASSERT_LT(c.vm.baseImage().width(), 400);
    c.pointer.deliverEach = false;
    c.vm.setCurrentTool(ToolKind::fill);
    c.pointer.click({300, 150});
    c.vm.undo();
    ASSERT_TRUE(waitUntil([&] { return !c.vm.styles()->fillRegionBusy(); }));
    GestureCanvas::deliver();
    EXPECT_TRUE(c.vm.layers().empty());
    EXPECT_EQ(c.vm.baseImage().width(), 400);
    EXPECT_EQ(c.vm.redoStack().size(), 1u) << "the undo was not cut short";
}

// Erasing where a loupe reads updates the loupe on screen, as a canvas painted whole shows it.
TEST(GestureFaults, ErasingUnderALoupesSourceRepaintsTheLoupe) {
    BusyDocument doc = busyDocument();
    EditorVM vm(doc.base);
    vm.setLayers(doc.layers());
    vm.setCurrentTool(ToolKind::eraser);
    vm.styles()->setEraserWidth(24);
    QImage partial;
    {
        CanvasWindow window(vm, QSize(960, 650));
        window.show();
        const QImage before = window.grab();
        Pointer pointer(window.view());
        // Through the area around (550, 360) that the loupe at (300, 420) enlarges.
        pointer.press({500, 360});
        for (int i = 1; i <= 12; ++i) {
            pointer.move({500.0 + i * 8, 360.0 + (i % 2) * 4});
            window.settle();
        }
        pointer.release({596, 360});
        vm.setCurrentTool(ToolKind::selection); // no eraser ring
        partial = window.grab();
        const QPointF lensOnScreen = window.view().transform().toViewport(QPointF(300, 420)) * window.view().devicePixelRatioF();
        EXPECT_NE(partial.pixel(lensOnScreen.toPoint()), before.pixel(lensOnScreen.toPoint()))
            << "the loupe shows the erased area";
    }
    CanvasWindow fresh(vm, QSize(960, 650));
    fresh.show();
    QString where;
    const QImage full = fresh.grab();
    EXPECT_TRUE(samePixels(partial, full, &where)) << where.toStdString();
}
