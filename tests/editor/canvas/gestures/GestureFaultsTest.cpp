// Where the gestures do better than replacing whatever lies on top or applying a result to
// whatever the model holds.
#include "CanvasDocuments.h"
#include "GestureCanvas.h"

#include "editor/ToolStyleState.h"
#include "layers/RectLayer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Erasing where a loupe or a mosaic reads updates them on screen, as a canvas painted
// whole shows them (a blur changes within its reach of the stroke, a loupe wholly).
TEST(GestureFaults, ErasingUnderEffectsRepaintsThem) {
    BusyDocument doc = busyDocument();
    EditorVM vm(doc.base);
    LayerList layers = doc.layers();
    // A blur large enough to be filtered on a reduced copy.
    layers.insert(layers.begin(), mosaic(QRectF(380, 500, 320, 120), MosaicStyle::gaussian, 24));
    vm.setLayers(layers);
    vm.setCurrentTool(ToolKind::eraser);
    vm.styles()->setEraserWidth(24);
    QImage partial;
    {
        CanvasWindow window(vm, QSize(960, 650));
        window.show();
        const QImage before = window.grab();
        Pointer pointer(window.view());
        auto stroke = [&](QPointF from, QPointF step, int events) {
            pointer.press(from);
            for (int i = 1; i <= events; ++i) {
                pointer.move(from + step * i + QPointF(0, (i % 2) * 4));
                window.settle();
            }
            pointer.release(from + step * events);
        };
        // Through the area around (550, 360) that the loupe at (300, 420) enlarges, then
        // through the Gaussian blur, the pixelating mosaic and the large blur.
        stroke({500, 360}, {8, 0}, 12);
        stroke({120, 130}, {12, 5}, 10);
        stroke({660, 100}, {9, 6}, 8);
        stroke({420, 520}, {14, 6}, 10);
        vm.setCurrentTool(ToolKind::selection); // no eraser ring
        partial = window.grab();
        const QPointF lensOnScreen = window.view().transform().toViewport(QPointF(300, 420)) * window.view().devicePixelRatioF();
        EXPECT_NE(partial.pixel(lensOnScreen.toPoint()), before.pixel(lensOnScreen.toPoint()))
            << "the loupe shows the erased area";
    }
    CanvasWindow fresh(vm, QSize(960, 650));
    fresh.show();
    QString where;
    EXPECT_TRUE(samePixels(partial, fresh.grab(), &where)) << where.toStdString();
}

// A rectangle dragged out (dashed, filled, with a shadow) and a long pen stroke repaint
// only where they change; what ends on screen is what a canvas painted whole shows.
TEST(GestureFaults, DrawnLayersEndAsAWholeRepaintShowsThem) {
    BusyDocument doc = busyDocument();
    EditorVM vm(doc.base);
    vm.setLayers(doc.layers());
    ToolStyleState& s = *vm.styles();
    s.setShapeLineStyle(ArrowLineStyle::dashed);
    s.setShapeFillColor(CodableColor{0.2, 0.6, 0.9, 0.5});
    QImage partial;
    {
        CanvasWindow window(vm, QSize(960, 650));
        window.show();
        Pointer pointer(window.view());
        vm.setCurrentTool(ToolKind::rect);
        pointer.press({600, 150});
        for (int i = 1; i <= 10; ++i) {
            pointer.move({600.0 + i * 17, 150.0 + i * 9 + (i % 3) * 5});
            window.settle();
        }
        pointer.release({770, 240});
        vm.setCurrentTool(ToolKind::pen);
        pointer.press({150, 560});
        for (int i = 1; i <= 200; ++i) {
            pointer.move({150.0 + i * 3, 560.0 + 40 * std::sin(i * 0.15)});
            if (i % 20 == 0)
                window.settle();
        }
        // Far apart, the smoothed curve changes well back from the newest point.
        for (int i = 1; i <= 6; ++i) {
            pointer.move({750.0 + i * 20, i % 2 ? 470.0 : 600.0});
            window.settle();
        }
        pointer.release({870, 600});
        vm.setCurrentTool(ToolKind::selection);
        partial = window.grab();
    }
    ASSERT_EQ(vm.layers().size(), doc.layers().size() + 2);
    CanvasWindow fresh(vm, QSize(960, 650));
    fresh.show();
    // The stroke passes under the text's soft shadow: that shadow, blurred again for a
    // part of itself, may round one level apart in a few pixels. Anything left stale
    // or missing differs by far more.
    QString where;
    EXPECT_TRUE(samePixels(partial, fresh.grab(), &where, 1)) << where.toStdString();
}
