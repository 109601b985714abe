/*
 * Checks how EditorVM records, restores and trims its history, with snapshots taken from the model
 * or built by hand. An edit stores the state before it on the undo stack; undo moves the current
 * state to the redo stack and puts the stored one back, and a new edit drops what could be redone.
 * Snapshots share layer objects with the live document, so the tests compare pointers to tell a
 * restored layer from an equal copy. Scenes are set up with setLayers or the WithoutUndo calls,
 * which add no step.
 */
#include "EditorFixtures.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// An image of `width` x `height` whose pixels are never touched: big histories cost no
// memory until written.
EditorSnapshot snapshotOf(QImage image) { return EditorSnapshot{std::move(image), QUuid::createUuid(), {}, {}, {}}; }

} // namespace

// An undo that saved the current state before looking for one to restore would leave an entry on
// the redo stack, so both stacks are checked besides the change count.
TEST(EditorHistory, UndoAndRedoOfEmptyStacksChangeAndPublishNothing) {
    EditorVM vm(filledImage(20, 20));
    ChangeCounter counter(vm);
    const QUuid identity = vm.baseIdentity();
    vm.undo();
    vm.redo();
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(vm.baseIdentity(), identity);
    EXPECT_TRUE(vm.undoStack().empty());
    EXPECT_TRUE(vm.redoStack().empty());
}

TEST(EditorHistory, UndoRestoresTheVeryLayerObjectsAndRedoReturnsTheEdit) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({10, 10, 10, 10}), b = box({30, 30, 10, 10}), c = box({50, 50, 10, 10});
    vm.addLayer(a);
    vm.addLayer(b);
    vm.addLayer(c);
    vm.undo();
    vm.undo();
    ASSERT_EQ(vm.layers(), LayerList{a});
    // The three steps hold 0, 1 and 2 layers. Two undos use up the last two and leave {a, b, c}
    // and {a, b} for redo, the nearer one to be taken first.
    EXPECT_EQ(vm.redoStack().size(), 2u);
    vm.redo();
    EXPECT_EQ(vm.layers(), (LayerList{a, b}));

    // A new edit empties the redo history.
    const LayerPtr d = box({70, 70, 10, 10});
    vm.addLayer(d);
    EXPECT_TRUE(vm.redoStack().empty());
    EXPECT_EQ(vm.undoStack().size(), 3u);
    EXPECT_EQ(vm.layers(), (LayerList{a, b, d}));
}

TEST(EditorHistory, FiftyOneAdditionsKeepFiftySteps) {
    EditorVM vm(filledImage(10, 10));
    for (int i = 0; i < 51; ++i)
        vm.addLayer(box({0, 0, 1, 1}));
    // The stored states hold 0 to 50 layers, one state for each addition. The 51st push passes the
    // limit of 50 and drops the oldest, the one without layers.
    EXPECT_EQ(vm.undoStack().size(), 50u);
    while (!vm.undoStack().empty())
        vm.undo();
    // The state before the first addition is gone: the oldest reachable has one layer.
    EXPECT_EQ(vm.layers().size(), 1u);
    EXPECT_EQ(vm.redoStack().size(), 50u);
}

TEST(EditorHistory, ImageBudgetDropsOldestDistinctImagesButKeepsOneEntry) {
    // 4000 x 3000 at 16,000 bytes a row is 48,000,000 bytes: four fit in 200 MiB.
    std::vector<EditorSnapshot> stack;
    for (int i = 0; i < 6; ++i)
        stack.push_back(snapshotOf(QImage(4000, 3000, QImage::Format_ARGB32)));
    // New entries go to the back, so trimming has to take from the front. The identity tells which
    // end was cut, which the size alone would not.
    const QUuid newest = stack.back().baseIdentity;
    EditorVM::trimHistory(stack);
    // Six images come to 288,000,000 bytes; with two dropped, 192,000,000 is below the 209,715,200
    // of 200 MiB.
    ASSERT_EQ(stack.size(), 4u);
    EXPECT_EQ(stack.back().baseIdentity, newest);

    // One entry alone over the budget stays.
    std::vector<EditorSnapshot> huge{snapshotOf(QImage(8000, 8000, QImage::Format_ARGB32))};
    // 8000 x 8000 at 4 bytes a pixel is 256,000,000 bytes. An empty stack would meet the budget
    // but leave nothing to undo.
    EditorVM::trimHistory(huge);
    EXPECT_EQ(huge.size(), 1u);
}

TEST(EditorHistory, AnImageSharedByManyEntriesCountsOnce) {
    const QImage shared(6000, 5000, QImage::Format_ARGB32); // 120,000,000 bytes
    std::vector<EditorSnapshot> stack;
    // Copies of a QImage share one block of pixels, so these thirty entries hold 120,000,000 bytes
    // together. Counted entry by entry they would seem to need 3,600,000,000 and nearly all would
    // be dropped.
    for (int i = 0; i < 30; ++i)
        stack.push_back(snapshotOf(shared));
    EditorVM::trimHistory(stack);
    EXPECT_EQ(stack.size(), 30u);

    // A second, distinct image of the same size takes the sum past 200 MiB: every entry
    // holding the first image goes, oldest first, until only the new image is held.
    stack.push_back(snapshotOf(QImage(6000, 5000, QImage::Format_ARGB32)));
    EditorVM::trimHistory(stack);
    // Dropping some of the thirty frees nothing while another still holds the shared image: the
    // sum stays at 240,000,000 until the last of them is gone.
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_NE(stack.front().baseImage.cacheKey(), shared.cacheKey());
}

TEST(EditorHistory, RedoHistoryObeysTheSameLimits) {
    EditorVM vm(filledImage(10, 10));
    for (int i = 0; i < 50; ++i)
        vm.addLayer(box({0, 0, 1, 1}));
    // The redo stack is filled to its limit by hand, so the state that undo pushes is the 51st and
    // the oldest entry has to go.
    std::vector<EditorSnapshot> redo(50, vm.makeSnapshot());
    vm.setRedoStack(std::move(redo));
    vm.undo();
    EXPECT_EQ(vm.redoStack().size(), 50u);
}

TEST(EditorHistory, UndoKeepsASelectionOfARestoredLayerAndClearsOneOfALaterLayer) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr kept = box({10, 10, 20, 20});
    vm.addLayer(kept);
    vm.setSelectedLayer(kept);
    vm.deleteLayer(kept);
    // The restored list holds the same object as before the deletion, so the selection still names
    // a layer of the document.
    vm.undo();
    EXPECT_EQ(vm.layers(), LayerList{kept});
    EXPECT_EQ(vm.selectedLayer(), kept);

    const LayerPtr later = box({50, 50, 10, 10});
    vm.addLayer(later);
    vm.setSelectedLayer(later);
    // This undo goes back to the list without the later layer. A selection kept here would point
    // to a layer that is no longer in the document.
    vm.undo();
    EXPECT_EQ(vm.selectedLayer(), nullptr);
}

TEST(EditorHistory, UndoClearsSetSelectionAndPendingSizesButNotThePanelArrow) {
    EditorVM vm(filledImage(100, 100));
    const auto target = arrow({10, 10}, {60, 60});
    vm.addLayer(target);
    vm.addLayer(box({0, 0, 5, 5}));
    vm.setMultiSelection({target.get()});
    vm.setPendingOutputWidthText(QStringLiteral("640"));
    vm.setPendingOutputHeightText(QStringLiteral("480"));
    vm.setPanelTargetArrow(target);
    // Stands in for an open run of nudges. If undo left it set, the next nudge would join a step
    // that has just been taken back.
    vm.setArrowKeyMergeSnapshot(vm.makeSnapshot());
    vm.undo();
    EXPECT_TRUE(vm.multiSelection().empty());
    EXPECT_EQ(vm.pendingOutputWidthText(), std::nullopt);
    EXPECT_EQ(vm.pendingOutputHeightText(), std::nullopt);
    EXPECT_FALSE(vm.arrowKeyMergeSnapshot().has_value());
    // Only the addition of the box is undone, so the arrow shown in the panel is still in the
    // list.
    EXPECT_EQ(vm.panelTargetArrow(), target);
}

TEST(EditorHistory, LockFlagIsNotPartOfTheHistory) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr layer = box({10, 10, 10, 10});
    vm.addLayer(layer);
    vm.addLayer(box({40, 40, 10, 10}));
    // The snapshot taken by the second addition holds this same object, so a flag set on it now
    // also shows in the state that undo puts back.
    layer->setLocked(true);
    vm.undo();
    EXPECT_TRUE(vm.layers().front()->isLocked());
}

TEST(EditorHistory, OnlyAnUncroppedCanvasGrowsToTheLayers) {
    EditorVM vm(filledImage(100, 80));
    // Uncropped: a layer moved past the edge grows the canvas when its step is pushed.
    const LayerPtr layer = box({10, 10, 20, 20});
    vm.addLayer(layer);
    // The snapshot must be taken before the layer is replaced, since it is the state that undo
    // returns to. The moved layer spans x from 110 to 130, hence the width of 130 below, while the
    // height of 80 already covers it.
    const EditorSnapshot before = vm.makeSnapshot();
    vm.replaceLayer(layer, layer->offsetBy(100, 0));
    vm.pushUndo(before);
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 130, 80));
    vm.undo();
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 100, 80));

    // Cropped: nothing grows it.
    vm.setCanvasRect(QRectF(10, 10, 50, 50));
    vm.addLayers({box({200, 200, 10, 10})});
    vm.pushUndo(vm.makeSnapshot());
    EXPECT_EQ(vm.canvasRect(), QRectF(10, 10, 50, 50));
}

TEST(EditorHistory, SetCanvasRectWithASnapshotIsOneStepAndDoesNotGrow) {
    EditorVM vm(filledImage(100, 80));
    // The layer reaches x = 160. Growing to the layers would override the requested width of 120,
    // so this call has to leave the rectangle as given.
    vm.appendLayerWithoutUndo(box({150, 0, 10, 10}));
    const EditorSnapshot before = vm.makeSnapshot();
    vm.setCanvasRect(QRectF(0, 0, 120, 80), before);
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 120, 80));
    ASSERT_EQ(vm.undoStack().size(), 1u);
    vm.undo();
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 100, 80));
}

TEST(EditorHistory, LayerListOperationsFindLayersByIdentity) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({0, 0, 10, 10});
    const LayerPtr twin = box({0, 0, 10, 10}); // equal content, another layer
    vm.appendLayerWithoutUndo(a);
    // The same layer is listed twice on purpose: removal has to take both entries, not stop at the
    // first.
    vm.appendLayerWithoutUndo(a);
    ChangeCounter counter(vm);
    vm.replaceLayer(twin, box({5, 5, 5, 5}));
    EXPECT_EQ(counter.count, 0); // absent: no store, nothing published
    vm.removeLayerWithoutUndo(a);
    EXPECT_TRUE(vm.layers().empty()); // every entry of it
    EXPECT_TRUE(vm.undoStack().empty());

    vm.deleteLayer(twin); // absent, but the step is recorded first
    EXPECT_EQ(vm.undoStack().size(), 1u);
    vm.replaceLastLayer(a); // empty list: nothing
    EXPECT_TRUE(vm.layers().empty());
    vm.addLayers({});
    EXPECT_EQ(vm.undoStack().size(), 1u);
}

TEST(EditorHistory, RequiredCanvasSizeShiftsANegativeOriginIntoView) {
    EditorVM vm(filledImage(1000, 800));
    vm.setCanvasRect(QRectF(-100, -50, 1200, 900));
    EXPECT_EQ(vm.requiredCanvasSize(), QSizeF(1200, 900));
    vm.appendLayerWithoutUndo(box({1200, 10, 100, 10}));
    // The layer ends at x = 1300 and the canvas starts at -100, so 1400 is needed in width. The
    // canvas spans y from -50 to 850, which already covers the layer.
    EXPECT_EQ(vm.requiredCanvasSize(), QSizeF(1400, 900));
}

TEST(EditorHistory, ErasedBaseSurvivesEditsThatKeepTheEraserStrokes) {
    EditorVM vm(filledImage(60, 60));
    const LayerPtr first = eraser({{10, 10}}, 8), second = eraser({{40, 40}}, 8);
    const LayerPtr shape = box({20, 20, 5, 5});
    vm.setLayers({first, shape, second});
    // An equal cacheKey means the same image data was handed back, not an equal image drawn again.
    // The strokes and their order decide whether it can be reused; other layers and the canvas do
    // not.
    const auto erased = vm.erasedBaseImage();
    ASSERT_TRUE(erased);

    vm.replaceLayer(shape, shape->offsetBy(3, 3));
    EXPECT_EQ(vm.erasedBaseImage()->cacheKey(), erased->cacheKey());
    vm.setCanvasRect(QRectF(-10, 0, 70, 60));
    EXPECT_EQ(vm.erasedBaseImage()->cacheKey(), erased->cacheKey());

    // Swapping two strokes, or removing one, builds it again.
    vm.setLayers({second, vm.layers()[1], first});
    const auto swapped = vm.erasedBaseImage();
    EXPECT_NE(swapped->cacheKey(), erased->cacheKey());
    vm.removeLayerWithoutUndo(first);
    EXPECT_NE(vm.erasedBaseImage()->cacheKey(), swapped->cacheKey());
}
