/*
 * Covers the two kinds of selection in EditorVM and the commands that work on them. The single
 * selection holds a layer pointer, the set holds only identities, which are the addresses of
 * layers. Moving a layer replaces it with a new object, so the commands must carry selections over
 * to the replacement or forget them. Locked layers and eraser strokes are left out by the select
 * commands. A run of nudges shares one undo step until something ends it, while locking records no
 * step at all.
 */
#include "EditorFixtures.h"

#include "layers/EllipseLayer.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// Gives the tests a layer of another kind than box(), for the commands that tell kinds apart.
LayerPtr ellipse(QRectF rect) {
    EllipseLayer::Fields f;
    f.rect = rect;
    f.color = CodableColor{0, 0, 1, 1};
    f.strokeWidth = 0;
    return EllipseLayer::make(f);
}

// Nudging and duplicating create new objects whose addresses a test cannot know beforehand, so the
// expected set is collected from the layers found in the list afterwards.
LayerIdSet idsOf(const LayerList& layers) {
    LayerIdSet ids;
    for (const LayerPtr& layer : layers)
        ids.insert(layerId(layer));
    return ids;
}

} // namespace

TEST(EditorSelection, SelectAllTakesOnlyUnlockedNonEraserLayersAndClearsTheSingleSelection) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr locked = box({0, 0, 10, 10}), stroke = eraser({{1, 1}, {5, 5}}, 4);
    locked->setLocked(true);
    // The first list holds one locked layer and one eraser stroke, the two kinds that are skipped,
    // so there is nothing to select.
    vm.setLayers({locked, stroke});
    vm.setSelectedLayer(locked);

    // Nothing eligible: nothing changes, not even the single selection.
    vm.selectAllLayers();
    EXPECT_TRUE(vm.multiSelection().empty());
    EXPECT_EQ(vm.selectedLayer(), locked);

    const LayerPtr a = box({20, 20, 10, 10}), b = ellipse({40, 40, 10, 10});
    const auto panelArrow = arrow({0, 0}, {50, 50});
    vm.setLayers({locked, a, stroke, b, panelArrow});
    vm.setPanelTargetArrow(panelArrow);
    vm.selectAllLayers();
    // The arrow becomes part of the set like any other layer, and still the panel lets go of it.
    EXPECT_EQ(vm.multiSelection(), (LayerIdSet{a.get(), b.get(), panelArrow.get()}));
    EXPECT_EQ(vm.selectedLayer(), nullptr);
    EXPECT_EQ(vm.panelTargetArrow(), nullptr);
}

TEST(EditorSelection, SelectSimilarMatchesTheReferencesToolAndNeedsTwo) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr r1 = box({0, 0, 10, 10}), r2 = box({20, 0, 10, 10}), e = ellipse({40, 0, 10, 10});
    const LayerPtr lockedRect = box({60, 0, 10, 10});
    lockedRect->setLocked(true);
    vm.setLayers({r1, e, r2, lockedRect});
    vm.setSelectedLayer(r1);

    vm.selectSimilarLayers(r1);
    // The locked box is of the same kind as the reference but stays out.
    EXPECT_EQ(vm.multiSelection(), (LayerIdSet{r1.get(), r2.get()}));
    EXPECT_EQ(vm.selectedLayer(), nullptr);

    // Only one ellipse, and a locked reference: nothing changes.
    vm.setMultiSelection({});
    vm.selectSimilarLayers(e);
    // Two unlocked boxes would match this reference. It is refused because it is locked itself,
    // not for lack of matches.
    vm.selectSimilarLayers(lockedRect);
    EXPECT_TRUE(vm.multiSelection().empty());
}

TEST(EditorSelection, InvertSelectsEveryOtherEligibleLayer) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({0, 0, 10, 10}), b = box({20, 0, 10, 10}), c = ellipse({40, 0, 10, 10});
    const LayerPtr locked = box({60, 0, 10, 10}), stroke = eraser({{1, 1}, {5, 5}}, 4);
    locked->setLocked(true);
    vm.setLayers({a, locked, b, stroke, c});

    vm.setSelectedLayer(a); // the single selection counts as selected
    vm.invertLayerSelection();
    // Eligible are a, b and c. With a selected, b and c remain; the locked box and the stroke do
    // not join although neither was selected.
    EXPECT_EQ(vm.multiSelection(), (LayerIdSet{b.get(), c.get()}));
    EXPECT_EQ(vm.selectedLayer(), nullptr);

    vm.setMultiSelection({a.get(), b.get(), c.get()});
    vm.invertLayerSelection();
    // With all eligible layers selected, the inverse is empty, and the set is cleared rather than
    // left alone as when select-all finds nothing.
    EXPECT_TRUE(vm.multiSelection().empty());
}

TEST(EditorSelection, SelectAllMosaicTakesUnlockedMosaicsOnly) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr m1 = mosaic({0, 0, 10, 10}, MosaicStyle::pixelate, 8);
    const LayerPtr m2 = mosaic({20, 0, 10, 10}, MosaicStyle::solid, 0);
    const LayerPtr lockedMosaic = mosaic({40, 0, 10, 10}, MosaicStyle::gaussian, 5);
    lockedMosaic->setLocked(true);
    vm.setLayers({box({0, 0, 5, 5})});
    vm.selectAllMosaicLayers();
    EXPECT_TRUE(vm.multiSelection().empty());

    vm.setLayers({m1, box({0, 0, 5, 5}), lockedMosaic, m2});
    vm.selectAllMosaicLayers();
    // The style plays no part: a pixelated and a solid mosaic are taken together, and the gaussian
    // one is missing only because it is locked.
    EXPECT_EQ(vm.multiSelection(), (LayerIdSet{m1.get(), m2.get()}));
}

TEST(EditorSelection, DeleteRemovesTheSetInOneStepAndForgetsADeletedSingleSelection) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({0, 0, 10, 10}), b = box({20, 0, 10, 10}), c = box({40, 0, 10, 10});
    vm.setLayers({a, b, c});
    vm.deleteSelection(); // empty set: no step
    EXPECT_TRUE(vm.undoStack().empty());

    vm.setMultiSelection({a.get(), c.get()});
    // The layer c is in the set and is also the single selection. If only the set were cleared,
    // the single selection would still point to a deleted layer.
    vm.setSelectedLayer(c);
    vm.deleteSelection();
    EXPECT_EQ(vm.layers(), LayerList{b});
    EXPECT_TRUE(vm.multiSelection().empty());
    EXPECT_EQ(vm.selectedLayer(), nullptr);
    ASSERT_EQ(vm.undoStack().size(), 1u);
    vm.undo();
    // Restoring the whole list also brings a and c back to their old places around b.
    EXPECT_EQ(vm.layers(), (LayerList{a, b, c}));
}

TEST(EditorSelection, DuplicateOfASetAppendsMovedCopiesOnTopAndSelectsThem) {
    EditorVM vm(filledImage(200, 200));
    const LayerPtr a = box({0, 0, 10, 10}), b = box({20, 0, 10, 10}), c = box({40, 0, 10, 10});
    const LayerPtr other = box({60, 60, 10, 10});
    // Identities are addresses, so their order in the set says nothing about the order of the
    // layers. Going through the list gives c, a, b each time.
    vm.setLayers({c, other, a, b}); // copies follow list order, not set order
    vm.setMultiSelection({a.get(), b.get(), c.get()});
    vm.duplicateSelection();

    ASSERT_EQ(vm.layers().size(), 7u);
    // The four originals stay in front, so the copies start at index 4.
    const LayerList copies(vm.layers().begin() + 4, vm.layers().end());
    EXPECT_EQ(vm.multiSelection(), idsOf(copies));
    EXPECT_EQ(copies[0]->bounds(), QRectF(60, 20, 10, 10)); // c moved by (20, 20)
    EXPECT_EQ(copies[1]->bounds(), QRectF(20, 20, 10, 10)); // a
    EXPECT_EQ(copies[2]->bounds(), QRectF(40, 20, 10, 10)); // b
    vm.undo();
    EXPECT_EQ(vm.layers(), (LayerList{c, other, a, b}));
    // A single undo empties the stack, so the three copies were one step.
    EXPECT_EQ(vm.undoStack().size(), 0u);
}

TEST(EditorSelection, DuplicateOfTheShownArrowMovesThePanelToTheCopyAndGrowsTheCanvas) {
    EditorVM vm(filledImage(100, 100));
    const auto shown = arrow({60, 60}, {95, 95});
    vm.setLayers({shown});
    vm.setSelectedLayer(shown);
    vm.setPanelTargetArrow(shown);
    // The set is empty, so the single selection is what gets duplicated.
    vm.duplicateSelection();

    ASSERT_EQ(vm.layers().size(), 2u);
    const LayerPtr copy = vm.layers().back();
    EXPECT_EQ(vm.selectedLayer(), copy);
    EXPECT_EQ(vm.panelTargetArrow(), copy);
    // The end moves from 95 to 115, past the canvas edge at 100, which is why the canvas has to
    // grow.
    EXPECT_EQ(static_cast<const ArrowLayer&>(*copy).fields().end, QPointF(115, 115));
    EXPECT_GE(vm.canvasRect().right(), copy->bounds().right());
}

TEST(EditorSelection, LockClearsBothSelectionsWithoutAStepAndSelectAllThenSkipsTheLayers) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({0, 0, 10, 10}), b = box({20, 0, 10, 10}), c = box({40, 0, 10, 10});
    vm.setLayers({a, b, c});
    ChangeCounter counter(vm);
    vm.lockSelection(); // nothing selected: nothing published
    EXPECT_EQ(counter.count, 0);

    vm.setMultiSelection({a.get(), b.get()});
    // The flag is set on the layer objects themselves, so a, b and c can be asked directly;
    // nothing in the list is replaced.
    vm.lockSelection();
    EXPECT_TRUE(a->isLocked());
    EXPECT_TRUE(b->isLocked());
    EXPECT_FALSE(c->isLocked());
    EXPECT_TRUE(vm.multiSelection().empty());
    EXPECT_TRUE(vm.undoStack().empty());

    vm.setSelectedLayer(c);
    vm.lockSelection();
    EXPECT_TRUE(c->isLocked());
    EXPECT_EQ(vm.selectedLayer(), nullptr);

    // All three layers are locked by now, so nothing is left to select.
    vm.selectAllLayers();
    EXPECT_TRUE(vm.multiSelection().empty());
}

TEST(EditorSelection, ARunOfNudgesIsOneUndoStep) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({10, 10, 10, 10});
    vm.setLayers({a});
    vm.setSelectedLayer(a);

    // A move by nothing must not open a run, or a step would appear that changes nothing when
    // undone.
    vm.nudgeSelectedLayer(0, 0); // no run, no step
    EXPECT_FALSE(vm.arrowKeyMergeSnapshot().has_value());
    EXPECT_TRUE(vm.undoStack().empty());

    vm.nudgeSelectedLayer(1, 0);
    vm.nudgeSelectedLayer(1, 0);
    vm.nudgeSelectedLayer(0, 10);
    EXPECT_EQ(vm.selectedLayer()->bounds(), QRectF(12, 20, 10, 10));
    // The nudge swaps in a new object and moves the selection to it. If the two came apart, the
    // next nudge would look for a layer that is no longer in the list.
    EXPECT_EQ(vm.layers(), LayerList{vm.selectedLayer()});
    // The first nudge stores the state before the run, and the later ones find the run open and
    // add no step. So one undo goes from (12, 20) straight back to (10, 10).
    ASSERT_EQ(vm.undoStack().size(), 1u);
    vm.undo();
    EXPECT_EQ(vm.layers(), LayerList{a});
}

TEST(EditorSelection, EndingTheRunStartsANewStep) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({10, 10, 10, 10}), b = box({50, 50, 10, 10});
    vm.setLayers({a, b});
    vm.setSelectedLayer(a);
    vm.nudgeSelectedLayer(1, 0);
    vm.nudgeSelectedLayer(1, 0);

    vm.selectAllLayers(); // ends the run
    // The state between the runs, with a at x = 12. It has to be read before the next nudge
    // replaces the layers.
    const LayerList beforeSetNudge = vm.layers();
    vm.nudgeMultiSelection(0, 1);
    EXPECT_EQ(vm.layers()[0]->bounds(), QRectF(12, 11, 10, 10));
    EXPECT_EQ(vm.layers()[1]->bounds(), QRectF(50, 51, 10, 10));
    EXPECT_EQ(vm.multiSelection(), idsOf(vm.layers()));
    // Had the run stayed open, the nudge of the set would have joined the first step and one undo
    // would lose both moves.
    ASSERT_EQ(vm.undoStack().size(), 2u);

    vm.undo();
    EXPECT_EQ(vm.layers(), beforeSetNudge);
    vm.undo();
    EXPECT_EQ(vm.layers(), (LayerList{a, b}));
}

TEST(EditorSelection, NudgeOfASetLeavesOtherLayersAndDropsStaleIdentities) {
    EditorVM vm(filledImage(100, 100));
    const LayerPtr a = box({10, 10, 10, 10}), b = box({50, 50, 10, 10});
    const LayerPtr gone = box({0, 0, 1, 1});
    vm.setLayers({a, b});
    // The second identity belongs to a layer that was never in the list. The nudge rebuilds the
    // set from the layers it moved, which drops it.
    vm.setMultiSelection({b.get(), gone.get()});
    vm.setSelectedLayer(b); // replaced by the nudge, so forgotten
    vm.nudgeMultiSelection(-5, 0);
    // Pointer equality: a layer outside the set is not even copied.
    EXPECT_EQ(vm.layers()[0], a);
    EXPECT_EQ(vm.layers()[1]->bounds(), QRectF(45, 50, 10, 10));
    EXPECT_EQ(vm.multiSelection(), LayerIdSet{vm.layers()[1].get()});
    EXPECT_EQ(vm.selectedLayer(), nullptr);
}

TEST(EditorSelection, TheSetNeverNamesALayerThatWasFreed) {
    // Layers leave the list in ways that do not touch the set (taken out without a step,
    // replaced). An identity must not outlive its layer: a new layer made at the same
    // address would be selected, moved or deleted without the user ever choosing it.
    EditorVM vm(filledImage(100, 100));
    LayerPtr removed = box({10, 10, 10, 10}), replaced = box({50, 50, 10, 10});
    vm.setLayers({removed, replaced});
    vm.setMultiSelection({removed.get(), replaced.get()});
    // Weak pointers let the test see whether a layer still exists without keeping it alive.
    const std::weak_ptr<const DrawingLayer> removedAlive = removed, replacedAlive = replaced;
    const LayerId removedId = removed.get(), replacedId = replaced.get();

    vm.removeLayerWithoutUndo(removed);
    vm.replaceLayer(replaced, box({60, 60, 10, 10}));
    // The test's own references have to go before the check, or the layers would be alive in any
    // case and the test would prove nothing.
    removed.reset();
    replaced.reset();
    EXPECT_TRUE(vm.undoStack().empty()); // no snapshot keeps them either

    // Either outcome is accepted: the identity has left the set, or the layer is still kept alive
    // by someone. Only an identity in the set whose layer has been freed fails.
    EXPECT_TRUE(!vm.multiSelection().contains(removedId) || !removedAlive.expired());
    EXPECT_TRUE(!vm.multiSelection().contains(replacedId) || !replacedAlive.expired());
}
