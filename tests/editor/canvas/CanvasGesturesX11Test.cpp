// Gestures end to end: real pointer and keys through XTEST at zoom 0.5, checked in the
// pixels on screen (and run again under a fractional scale factor).
#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "editor/ToolStyleState.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

// Counts the releases that reach the canvas.
struct ReleaseProbe : QObject {
    int releases = 0;
    explicit ReleaseProbe(QWidget& w) { w.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        releases += event->type() == QEvent::MouseButtonRelease ? 1 : 0;
        return false;
    }
};

// A window at zoom 0.5 over a grey image.
struct Screen {
    EditorVM vm{filledImage(800, 600, QColor(120, 130, 140))};
    CanvasWindow window{vm, QSize(560, 420)};
    XTestInput input;
    ReleaseProbe probe{window.view()};
    int finished = 0;

    Screen() {
        window.show();
        window.area().setMagnification(0.5, QPointF(0, 0));
        window.settle();
    }
    QPointF at(QPointF image) const { return window.globalOf(image); }
    // Waits until the canvas has had the next release and its model notices.
    void finish() {
        ++finished;
        EXPECT_TRUE(waitUntil([&] { return probe.releases >= finished; }));
        window.settle();
    }
};

bool looselyNear(QRgb a, QColor b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// The box of the pixels of `color` in a grab.
QRect boxOf(const QImage& grab, QColor color) {
    QRect box;
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            if (looselyNear(grab.pixel(x, y), color, 4))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(CanvasGestures, ShiftDrawsASquare) {
    Screen s;
    const QColor fill(230, 40, 160);
    s.vm.setCurrentTool(ToolKind::rect);
    s.vm.styles()->setStrokeWidth(0);
    s.vm.styles()->setShapeShadow(ShadowStyle::none);
    s.vm.styles()->setShapeFillColor(CodableColor::fromQColor(fill));
    s.input.drag(s.at({100, 100}), s.at({500, 260}), Qt::ShiftModifier, 6);
    s.finish();
    ASSERT_EQ(s.vm.layers().size(), 1u);
    const QRectF rect = static_cast<const RectLayer&>(*s.vm.layers()[0]).fields().rect;
    EXPECT_NEAR(rect.width(), rect.height(), 1e-9);
    EXPECT_NEAR(rect.width(), 400, 6);
    const QRect square = boxOf(s.window.grab(), fill);
    EXPECT_NEAR(square.width(), square.height(), 2) << "a square on screen";
    EXPECT_NEAR(square.width(), 400 * 0.5 * s.window.view().devicePixelRatioF(), 4);
}

// Alt with a drag moves a copy; this needs a window manager that leaves Alt with the
// button to the application (the tests' openbox configuration does).
TEST(CanvasGestures, AltDragMovesACopyThatOneUndoTakesBack) {
    Screen s;
    const QColor red(220, 30, 30);
    const LayerPtr shape = box({100, 100, 120, 100}, red);
    s.vm.setLayers({shape});
    s.vm.setCurrentTool(ToolKind::selection);
    s.window.settle();
    s.input.drag(s.at({160, 150}), s.at({460, 350}), Qt::AltModifier, 5);
    s.finish();
    ASSERT_EQ(s.vm.layers().size(), 2u);
    EXPECT_EQ(s.vm.layers()[0], shape);
    EXPECT_TRUE(looselyNear(s.window.pixelAt({160, 150}), red)) << "the original stays";
    EXPECT_TRUE(looselyNear(s.window.pixelAt({460, 350}), red)) << "the copy moved";
    s.vm.undo();
    s.window.settle();
    EXPECT_EQ(s.vm.layers(), LayerList{shape});
    EXPECT_FALSE(looselyNear(s.window.pixelAt({460, 350}), red));
}

TEST(CanvasGestures, CropDragDimsWhatIsLeftOut) {
    Screen s;
    s.vm.setCurrentTool(ToolKind::crop);
    const QRgb outside = s.window.pixelAt({700, 500});
    s.input.drag(s.at({100, 80}), s.at({500, 400}), {}, 5);
    s.finish();
    const QRectF canvas = s.vm.canvasRect();
    // Pointer positions land on whole device pixels: within a pixel of the image points.
    const double pixel = 1 / (0.5 * s.window.view().devicePixelRatioF()) + 0.01;
    EXPECT_NEAR(canvas.left(), 100, pixel);
    EXPECT_NEAR(canvas.top(), 80, pixel);
    EXPECT_NEAR(canvas.right(), 500, pixel);
    EXPECT_NEAR(canvas.bottom(), 400, pixel);
    EXPECT_EQ(s.vm.undoStack().size(), 1u);
    const QRgb dimmed = s.window.pixelAt({700, 500});
    EXPECT_LT(qRed(dimmed), qRed(outside) - 30) << "dimmed outside the new canvas";
}

TEST(CanvasGestures, AnEraserStrokeUndoneLeavesThePixelsAsTheyWere) {
    Screen s;
    s.vm.setLayers({box({200, 200, 300, 150}, QColor(40, 160, 90))});
    s.window.settle();
    s.vm.setCurrentTool(ToolKind::eraser);
    s.vm.styles()->setEraserWidth(40);
    s.input.moveTo(s.at({50, 50})); // the ring away from the stroke
    s.window.settle();
    s.vm.setCurrentTool(ToolKind::selection); // no ring in the reference grab
    s.window.settle();
    const QImage before = s.window.grab();
    s.vm.setCurrentTool(ToolKind::eraser);
    s.input.drag(s.at({100, 300}), s.at({700, 320}), {}, 12);
    s.finish();
    ASSERT_EQ(s.vm.undoStack().size(), 1u);
    EXPECT_FALSE(looselyNear(s.window.pixelAt({150, 303}), QColor(120, 130, 140))) << "the base is erased there";
    s.vm.undo();
    s.vm.setCurrentTool(ToolKind::selection);
    s.window.settle();
    QString where;
    EXPECT_TRUE(samePixels(s.window.grab(), before, &where)) << where.toStdString();
}

// A fast stroke while the application is busy: the X server queues every motion, and the
// pen keeps each one rather than the last of a batch.
TEST(CanvasGestures, APenStrokeKeepsEveryMotionOfABusyMoment) {
    Screen s;
    s.vm.setCurrentTool(ToolKind::pen);
    s.input.moveTo(s.at({100, 300}));
    s.input.press();
    ASSERT_TRUE(waitUntil([&] { return std::holds_alternative<PointerGesture::PenStroke>(s.window.view().pointerGesture()); }));
    // 200 motions in a zigzag, none of them seen by the application until the release.
    constexpr int kMotions = 200;
    for (int i = 1; i <= kMotions; ++i)
        s.input.moveTo(s.at({100.0 + i * 3, i % 2 ? 200.0 : 400.0}));
    s.input.release();
    s.finish();
    ASSERT_EQ(s.vm.layers().size(), 1u);
    const auto& pen = static_cast<const PenLayer&>(*s.vm.layers()[0]);
    const auto& points = pen.fields().points;
    const auto tops = std::count_if(points.begin(), points.end(), [](QPointF p) { return p.y() < 210; });
    EXPECT_GE(points.size(), std::size_t(kMotions)) << "the first point and every motion";
    EXPECT_GE(tops, kMotions / 2 - 2) << "every turn of the zigzag";
}
