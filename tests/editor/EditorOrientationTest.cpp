/*
 * Turns and flips whole documents through applyOrientation and checks that image, layers, canvas
 * and output scale move together. The command commits typed sizes, clears the selections and
 * records one step; if a layer or the pixel format cannot be handled, it returns false, logs the
 * reason and changes nothing. richDocument builds a mixed scene, and expectSameGeometry compares
 * it with a snapshot from before the commands. The two rely on each other: the arrow must stay at
 * index 1 of the list.
 */
#include "EditorFixtures.h"

#include "foundation/AppLogger.h"
#include "layers/EllipseLayer.h"
#include "layers/PenLayer.h"
#include "layers/TextLayer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

// Every pixel different, so any misplaced pixel shows.
QImage patternImage(int width, int height) {
    // A new QImage of this kind has undefined pixels, so the loops write them all. As 5 and 7 are
    // odd, red does not repeat within 256 columns nor green within 256 rows, and those two alone
    // tell pixels apart: (3, 2) gets red 15, green 14, blue 6.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 5 % 256, y * 7 % 256, (x * y) % 256));
    return image;
}

// A document with one layer of several kinds, one of them locked, and a grown canvas.
std::unique_ptr<EditorVM> richDocument() {
    auto vm = std::make_unique<EditorVM>(patternImage(40, 30));
    EllipseLayer::Fields e;
    e.rect = QRectF(5, 4, 12, 6);
    e.strokeWidth = 2;
    e.rotation = 0.3;
    PenLayer::Fields pen;
    pen.points = {{1, 1}, {8, 3}, {15, 20}};
    pen.strokeWidth = 3;
    TextLayer::Fields text;
    text.position = QPointF(3, 20);
    text.text = QStringLiteral("Hi");
    text.fontSize = 8;
    const LayerPtr locked = box({20, 2, 8, 6});
    locked->setLocked(true);
    vm->setLayers({locked, arrow({2, 3}, {35, 25}), EllipseLayer::make(e), PenLayer::make(pen),
                   mosaic({25, 15, 10, 10}, MosaicStyle::pixelate, 4), TextLayer::make(text), box({-6, 10, 10, 5})});
    // The last box starts at x = -6, so the canvas runs from -6 to 40. The negative origin makes
    // the tests notice a command that turns layers around the image but forgets the canvas offset.
    vm->setCanvasRect(QRectF(-6, 0, 46, 30));
    return vm;
}

// The ASSERT on the sizes keeps the loop from indexing past the end; it leaves only this helper,
// and the calling test goes on. Bounds are compared with a tolerance because they pass through
// floating-point transforms.
void expectSameGeometry(const EditorVM& vm, const EditorSnapshot& start) {
    EXPECT_EQ(vm.baseImage(), start.baseImage); // pixel by pixel
    EXPECT_EQ(vm.canvasRect(), start.canvasRect);
    ASSERT_EQ(vm.layers().size(), start.layers.size());
    for (std::size_t i = 0; i < start.layers.size(); ++i) {
        const QRectF a = vm.layers()[i]->bounds(), b = start.layers[i]->bounds();
        EXPECT_NEAR(a.x(), b.x(), 1e-9) << i;
        EXPECT_NEAR(a.y(), b.y(), 1e-9) << i;
        EXPECT_NEAR(a.width(), b.width(), 1e-9) << i;
        EXPECT_NEAR(a.height(), b.height(), 1e-9) << i;
        EXPECT_EQ(vm.layers()[i]->kind(), start.layers[i]->kind()) << i;
        EXPECT_EQ(vm.layers()[i]->isLocked(), start.layers[i]->isLocked()) << i;
    }
    // The cast is valid only because richDocument puts the arrow at index 1. Its ends are checked
    // one by one, since an arrow with start and end swapped has the same bounds.
    const auto& arrowNow = static_cast<const ArrowLayer&>(*vm.layers()[1]).fields();
    EXPECT_NEAR(arrowNow.start.x(), 2, 1e-9);
    EXPECT_NEAR(arrowNow.start.y(), 3, 1e-9);
    EXPECT_NEAR(arrowNow.end.x(), 35, 1e-9);
    EXPECT_NEAR(arrowNow.end.y(), 25, 1e-9);
}

QString lastLog() {
    QCoreApplication::processEvents(); // the ring is appended on the event loop
    const auto& logs = AppLogger::shared().recentLogs();
    // An empty ring gives an empty string, so a missing message fails the comparison instead of
    // calling back() on an empty container.
    return logs.empty() ? QString() : logs.back().msg;
}

} // namespace

TEST(Orientation, RotateRightTurnsImageCanvasAndScale) {
    QImage image = filledImage(1000, 800);
    image.setPixelColor(10, 20, Qt::red);
    EditorVM vm(image);
    vm.setOutputScale(0.5, 0.25);
    ASSERT_TRUE(vm.applyOrientation(OrientationCommand::rotateRight));
    EXPECT_EQ(vm.baseImage().size(), QSize(800, 1000));
    // The red pixel goes from (10, 20) to (779, 10).
    EXPECT_EQ(pixel(vm.baseImage(), 800 - 1 - 20, 10), QColor(Qt::red)); // (x, y) -> (H - 1 - y, x)
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 800, 1000));
    // The factors swap with the sides: 1000 x 800 at (0.5, 0.25) gives 500 x 200, and 800 x 1000
    // at (0.25, 0.5) gives 200 x 500, the same output turned.
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{0.25, 0.5}));

    ASSERT_TRUE(vm.applyOrientation(OrientationCommand::flipHorizontal));
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{0.25, 0.5}));
    // The flip mirrors x within the new width of 800: 800 - 1 - 779 = 20. It swaps no sides, so
    // the scale stays.
    EXPECT_EQ(pixel(vm.baseImage(), 20, 10), QColor(Qt::red));

    // Each command is one step; undo brings back the scale from before the swap.
    vm.undo();
    vm.undo();
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{0.5, 0.25}));
    EXPECT_EQ(vm.baseImage().size(), QSize(1000, 800));
}

TEST(Orientation, FourRightTurnsGiveBackTheDocument) {
    auto vm = richDocument();
    const EditorSnapshot start = vm->makeSnapshot();
    const QUuid identity = vm->baseIdentity();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(vm->applyOrientation(OrientationCommand::rotateRight));
        // After the fourth turn the pixels equal the first ones again, yet the identity must still
        // differ: it marks a new base image, not its content.
        EXPECT_NE(vm->baseIdentity(), identity);
    }
    expectSameGeometry(*vm, start);
    // The turns cancel out but are not merged; each stays a step of its own.
    EXPECT_EQ(vm->undoStack().size(), 4u);
}

TEST(Orientation, EachCommandIsUndoneByItsInverse) {
    const std::pair<OrientationCommand, OrientationCommand> pairs[] = {
        {OrientationCommand::rotateLeft, OrientationCommand::rotateRight},
        {OrientationCommand::rotateRight, OrientationCommand::rotateLeft},
        {OrientationCommand::flipHorizontal, OrientationCommand::flipHorizontal},
        {OrientationCommand::flipVertical, OrientationCommand::flipVertical},
    };
    for (const auto& [command, inverse] : pairs) {
        SCOPED_TRACE(int(command));
        auto vm = richDocument();
        const EditorSnapshot start = vm->makeSnapshot();
        ASSERT_TRUE(vm->applyOrientation(command));
        // Without this check, a command that did nothing would pass, as its inverse would do
        // nothing either.
        EXPECT_NE(vm->baseImage(), start.baseImage);
        ASSERT_TRUE(vm->applyOrientation(inverse));
        expectSameGeometry(*vm, start);
    }
}

TEST(Orientation, ClearsSelectionsAndCommitsTypedSizesFirst) {
    EditorVM vm(filledImage(100, 80));
    // Well inside the image, so that the nudge leaves the canvas at 100 x 80.
    const auto shown = arrow({30, 30}, {40, 40});
    const LayerPtr other = box({50, 30, 5, 5});
    vm.setLayers({shown, other});
    vm.setSelectedLayer(shown);
    vm.setPanelTargetArrow(shown);
    vm.setMultiSelection({other.get()});
    // Replaces the other layer, adds the first step and leaves a merge snapshot that the command
    // has to clear.
    vm.nudgeMultiSelection(1, 0); // opens a run
    vm.setPendingOutputWidthText(QStringLiteral("50"));

    ASSERT_TRUE(vm.applyOrientation(OrientationCommand::rotateLeft));
    // The typed 50 is measured against the width of 100 from before the turn, giving 0.5 for both
    // sides. Committed after the turn, it would be measured against 80 and give 0.625.
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{0.5, 0.5}));
    EXPECT_FALSE(vm.pendingOutputWidthText().has_value());
    EXPECT_EQ(vm.selectedLayer(), nullptr);
    EXPECT_EQ(vm.panelTargetArrow(), nullptr);
    EXPECT_TRUE(vm.multiSelection().empty());
    EXPECT_FALSE(vm.arrowKeyMergeSnapshot().has_value());
    EXPECT_EQ(vm.undoStack().size(), 3u); // nudge, typed size, rotation
}

TEST(Orientation, ALayerThatCannotFollowLeavesTheDocumentUntouched) {
    EditorVM vm(filledImage(40, 30));
    // A plain DrawingLayer of the base class is the layer that cannot follow. It stands behind a
    // box that can, so a command that stored layers while still transforming them would leave the
    // box turned.
    const LayerPtr bare = std::make_shared<DrawingLayer>(ToolKind::stamp, DrawingLayer::Base{});
    const LayerPtr before = box({1, 1, 5, 5});
    vm.setLayers({before, bare});
    const QImage image = vm.baseImage();
    const QUuid identity = vm.baseIdentity();

    EXPECT_FALSE(vm.applyOrientation(OrientationCommand::rotateRight));
    EXPECT_EQ(lastLog(), "[Orientation] Layer stamp cannot be transformed; command skipped");
    EXPECT_TRUE(vm.undoStack().empty());
    // The copy held in the test shares its data with the base image, so an equal cacheKey shows
    // that the pixels were neither replaced nor written.
    EXPECT_EQ(vm.baseImage().cacheKey(), image.cacheKey());
    EXPECT_EQ(vm.baseIdentity(), identity);
    EXPECT_EQ(vm.layers(), (LayerList{before, bare}));
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 40, 30));
}

TEST(Orientation, AnUnsupportedPixelFormatIsRefused) {
    // The format is the only obstacle here: the document has no layers, and the same command
    // succeeds on the images of the other tests.
    EditorVM vm(filledImage(40, 30).convertToFormat(QImage::Format_RGB888));
    EXPECT_FALSE(vm.applyOrientation(OrientationCommand::flipVertical));
    EXPECT_EQ(lastLog(), "[Orientation] Base image pixel format is not supported; command skipped");
    EXPECT_TRUE(vm.undoStack().empty());
    EXPECT_EQ(vm.baseImage().size(), QSize(40, 30));
}
