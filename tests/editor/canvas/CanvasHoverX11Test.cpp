// Hover and cursors, driven by real pointer motion through XTEST.
#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Counts the pointer motions that reach the canvas: Qt drops a motion back to where the
// pointer last was, so each move away is waited for before moving back.
struct MotionProbe : QObject {
    // A running total that is not reset; callers remember the count and wait for it to grow.
    int moves = 0;
    explicit MotionProbe(QWidget& w) { w.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        moves += event->type() == QEvent::MouseMove ? 1 : 0;
        // Returning false passes the event on, so the canvas still handles the motion that was
        // counted.
        return false;
    }
};

void moveAwayAndTo(XTestInput& input, MotionProbe& probe, QPointF away, QPointF to) {
    // Read before the pointer moves, because a motion that arrived before the count was taken
    // would leave the wait below with nothing to see. The away point must also differ from the
    // current position, or no motion is sent.
    const int before = probe.moves;
    input.moveTo(away);
    waitUntil([&] { return probe.moves > before; });
    input.moveTo(to);
}

// The limit sits a little under 255, so slight blending at a handle's rim still counts as white.
bool isWhite(QRgb p) { return qRed(p) > 245 && qGreen(p) > 245 && qBlue(p) > 245; }
// Compares the channels with each other and not with fixed values, so a blended blue passes while
// a grey, whose channels are equal, can't.
bool isBlueish(QRgb p) { return qBlue(p) > qRed(p) + 60 && qBlue(p) > qGreen(p) + 20; }

} // namespace

TEST(CanvasHover, CursorFollowsToolLayerAndHandle) {
    EditorVM vm(filledImage(400, 300, QColor(200, 200, 200)));
    const LayerPtr rect = box(QRectF(100, 80, 120, 80), QColor(60, 60, 60));
    vm.setLayers({rect});
    CanvasWindow window(vm, QSize(560, 420));
    window.show();
    XTestInput input;
    MotionProbe motions(window.view());
    struct Case {
        const char* name;
        ToolKind tool;
        bool selected;
        QPointF at;
        Qt::CursorShape cursor;
    };
    // The layer ends at (220, 160), so that point is its bottom-right corner. The eraser rows
    // repeat points that give another cursor with other tools, which shows that the eraser
    // outranks both handles and layers.
    const Case cases[] = {
        {"layer with the rectangle tool", ToolKind::rect, false, {160, 120}, Qt::OpenHandCursor},
        {"near the canvas corner", ToolKind::rect, false, {3, 3}, Qt::SizeFDiagCursor},
        {"near the canvas's right edge", ToolKind::arrow, false, {398, 150}, Qt::SizeHorCursor},
        {"empty canvas", ToolKind::arrow, false, {300, 240}, Qt::ArrowCursor},
        {"empty canvas with the text tool", ToolKind::text, false, {300, 240}, Qt::IBeamCursor},
        {"handle of the selected layer", ToolKind::selection, true, {220, 160}, Qt::SizeFDiagCursor},
        {"eraser over a handle", ToolKind::eraser, true, {220, 160}, Qt::CrossCursor},
        {"eraser over a layer", ToolKind::eraser, false, {160, 120}, Qt::CrossCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.setCurrentTool(c.tool);
        // Set for each case, also to null, so that a selection from the case before doesn't leave
        // handles behind.
        vm.setSelectedLayer(c.selected ? rect : nullptr);
        window.settle();
        moveAwayAndTo(input, motions, window.globalOf(QPointF(250, 290)), window.globalOf(c.at));
        // Polled because the motion travels through the X server and the event loop before the
        // cursor changes.
        EXPECT_TRUE(waitUntil([&] { return window.view().cursor().shape() == c.cursor; }))
            << "cursor " << window.view().cursor().shape();
    }
}

TEST(CanvasHover, LockedLayerGetsTheOutlineButNoHandles) {
    const QColor grey(140, 140, 140);
    EditorVM vm(filledImage(400, 300, grey));
    const LayerPtr rect = box(QRectF(100, 80, 120, 80), QColor(60, 60, 60));
    vm.setLayers({rect});
    vm.setCurrentTool(ToolKind::rect);
    CanvasWindow window(vm, QSize(560, 420));
    window.show();
    XTestInput input;
    MotionProbe motions(window.view());
    auto hoverAndLook = [&] {
        // Leaves the layer first, so that coming back enters it anew and the hover is worked out
        // with the current lock state.
        moveAwayAndTo(input, motions, window.globalOf(QPointF(300, 250)), window.globalOf(QPointF(160, 120)));
        EXPECT_TRUE(waitUntil([&] { return window.view().hoveredGenericLayer() == rect; }));
        window.settle();
    };
    hoverAndLook();
    EXPECT_TRUE(isWhite(window.pixelAt(QPointF(100, 80)))) << "a handle at the corner";

    rect->setLocked(true);
    // Both points lie below the layer, which ends at y = 160. The hover has to be gone before the
    // second look, or its wait would be met by the hover of the first.
    moveAwayAndTo(input, motions, window.globalOf(QPointF(160, 200)), window.globalOf(QPointF(300, 250)));
    ASSERT_TRUE(waitUntil([&] { return !window.view().hoveredGenericLayer(); }));
    hoverAndLook();
    EXPECT_FALSE(isWhite(window.pixelAt(QPointF(100, 80)))) << "no handle on a locked layer";
    int dashed = 0;
    // Takes 56 samples along the top edge, clear of the corners at 100 and 220. Since the gaps
    // between dashes aren't blue, the check asks for more than 20 and not for the full number.
    for (double x = 104; x < 216; x += 2)
        dashed += isBlueish(window.pixelAt(QPointF(x, 80))) ? 1 : 0;
    EXPECT_GT(dashed, 20) << "the dashed outline along the top";
}

// At a small zoom the hover dots reach far past any fixed padding around the layer;
// leaving the layer must take them all away.
TEST(CanvasHover, HoverAtASmallZoomLeavesNothingBehind) {
    EditorVM vm(filledImage(3000, 2000, QColor(180, 190, 200)));
    const LayerPtr rect = box(QRectF(800, 600, 600, 400), QColor(70, 70, 90));
    vm.setLayers({rect});
    vm.setCurrentTool(ToolKind::rect);
    CanvasWindow window(vm, QSize(500, 400));
    window.show();
    window.area().setMagnification(0.1, QPointF(0, 0));
    XTestInput input;
    // The pointer rests here for the reference grab and returns to the same point at the end, so
    // that the two grabs can differ only in what the hover left behind.
    input.moveTo(window.globalOf(QPointF(2500, 1700)));
    window.settle();
    const QImage before = window.grab();
    input.moveTo(window.globalOf(QPointF(1100, 800)));
    ASSERT_TRUE(waitUntil([&] { return window.view().hoveredGenericLayer() == rect; }));
    window.settle();
    // Without this check the final comparison would also pass if the hover had never been drawn.
    EXPECT_FALSE(samePixels(window.grab(), before)) << "the hover shows";
    input.moveTo(window.globalOf(QPointF(2500, 1700)));
    ASSERT_TRUE(waitUntil([&] { return !window.view().hoveredGenericLayer(); }));
    QString where;
    EXPECT_TRUE(samePixels(window.grab(), before, &where)) << where.toStdString();
}
