#include "EditorFixtures.h"

#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

// Runs the queued model handlers.
void deliver() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(CanvasView, DrawOriginAndDocumentSize) {
    EditorVM vm(filledImage(100, 80));
    CanvasView view(vm);
    EXPECT_EQ(view.drawOrigin(), QPointF(24, 24));
    EXPECT_EQ(view.documentSize(), QSizeF(148, 116));

    struct Case {
        QRectF canvas;
        QPointF origin;
    };
    const Case cases[] = {{{-30, -10, 200, 100}, {54, 34}}, {{5, 0, 50, 50}, {24, 24}}};
    for (const Case& c : cases) {
        vm.setCanvasRect(c.canvas);
        deliver();
        EXPECT_EQ(view.drawOrigin(), c.origin);
    }
    // A canvas-handle drag shows its pending rectangle, and points map with it.
    view.gesture().activeHandleIndex = 0;
    view.gesture().pendingCanvasRect = QRectF(-12, 0, 112, 80);
    view.gestureChanged();
    EXPECT_EQ(view.drawOrigin(), QPointF(36, 24));
    EXPECT_EQ(view.imagePoint(QPointF(36, 24)), QPointF(0, 0));
    EXPECT_EQ(view.documentSize(), QSizeF(100 + 12 + 48, 80 + 36));
}

TEST(CanvasView, DocumentFollowsTheLayersWithinTheModelsLimits) {
    EditorVM vm(filledImage(100, 80));
    CanvasView view(vm);
    int changes = 0;
    QObject::connect(&view, &CanvasView::documentSizeChanged, [&] { ++changes; });
    vm.setLayers({box(QRectF(10, 10, 20, 20))});
    deliver();
    EXPECT_EQ(changes, 0); // the required size stayed the same
    vm.setLayers({box(QRectF(50, 60, 150, 40))});
    deliver();
    EXPECT_EQ(view.documentSize(), QSizeF(200 + 48, 100 + 36));
    EXPECT_EQ(changes, 1);
    // A layer a billion pixels away cannot stretch the document past the limits.
    vm.setLayers({box(QRectF(1e9, 1e9, 10, 10)), box(QRectF(std::numeric_limits<double>::quiet_NaN(), 0, 5, 5))});
    deliver();
    EXPECT_EQ(view.documentSize(), QSizeF(262'144 + 48, 262'144 + 36));
    EXPECT_EQ(vm.layers().size(), 2u); // nothing in the model changed
}

TEST(CanvasView, ToolChangesEndTheArrowPanelAndTheSetSelection) {
    EditorVM vm(filledImage(300, 200));
    CanvasView view(vm);
    const auto a = arrow({10, 10}, {100, 100});
    const auto b = box(QRectF(150, 50, 40, 40));
    vm.setLayers({a, b});
    vm.setPanelTargetArrow(a);
    vm.setCurrentTool(ToolKind::rect);
    deliver();
    EXPECT_EQ(vm.panelTargetArrow(), nullptr);

    vm.setCurrentTool(ToolKind::selection);
    vm.setMultiSelection({a.get(), b.get()});
    deliver();
    vm.setCurrentTool(ToolKind::selection); // switching to the selection tool keeps it
    deliver();
    EXPECT_EQ(vm.multiSelection().size(), 2u);
    vm.setCurrentTool(ToolKind::pen);
    deliver();
    EXPECT_TRUE(vm.multiSelection().empty());
}

TEST(CanvasView, DeletingThePanelsArrowEndsThePanel) {
    EditorVM vm(filledImage(300, 200));
    CanvasView view(vm);
    const auto a = arrow({10, 10}, {100, 100});
    vm.setLayers({a});
    vm.setPanelTargetArrow(a);
    deliver();
    vm.deleteLayer(a);
    deliver();
    EXPECT_EQ(vm.panelTargetArrow(), nullptr);
}

// Without a scroll area the view maps at magnification 1.
TEST(CanvasView, WithoutAScrollAreaTheZoomIsOne) {
    EditorVM vm(filledImage(100, 80));
    CanvasView view(vm);
    EXPECT_EQ(view.viewScale(), 1);
    EXPECT_EQ(view.imagePoint(QPointF(30, 40)), QPointF(6, 16));
    vm.setLayers({box(QRectF(10, 10, 50, 30))});
    vm.setSelectedLayer(vm.layers().front());
    EXPECT_EQ(view.selectedLayerHandle(QPointF(60, 40)), 4);
    EXPECT_EQ(view.canvasHandle(QPointF(99, 40)), 3);
}

// Layers a billion pixels away, or with sides that are not numbers, are simply not
// shown: painting them at any zoom and scroll position harms nothing.
TEST(CanvasView, FarAndBrokenLayersPaintWithoutHarm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QColor colour(90, 140, 200);
    EditorVM vm(filledImage(120, 80, colour));
    MosaicLayer::Fields huge;
    huge.rect = QRectF(-5e8, -5e8, 1e9, 1e9);
    huge.style = MosaicStyle::gaussian;
    huge.intensity = 30;
    const LayerPtr cover = MosaicLayer::make(huge);
    vm.setLayers({box(QRectF(1e9, 1e9, 50, 50)), cover, arrow({10, 20}, {12000, 12000}), box(QRectF(nan, 10, 20, 20)),
                  box(QRectF(20, 20, std::numeric_limits<double>::infinity(), 5))});
    CanvasScrollArea area;
    auto* view = new CanvasView(vm);
    area.setCanvas(view);
    area.resize(320, 240);
    for (double m : {0.1, 1.0, 8.0}) {
        area.setMagnification(m, QPointF(0, 0));
        for (QPointF at : {QPointF(0, 0), QPointF(1e7, 1e7), QPointF(262'144 + 48, 262'144 + 36)}) {
            area.scrollDocumentPointTo(at, QPointF(0, 0));
            const QImage shown = view->grab().toImage();
            ASSERT_FALSE(shown.isNull()) << m;
        }
    }
    area.setMagnification(1, QPointF(0, 0));
    area.scrollDocumentPointTo(QPointF(0, 0), QPointF(0, 0));
    // The layers that are not numbers lie above the mosaic, and are passed over.
    view->updateHover(QPointF(100, 10));
    EXPECT_EQ(view->hoveredGenericLayer(), cover);
    EXPECT_EQ(vm.layers().size(), 5u);
}
