/*
 * Drives EditorVM's commands for ordering, aligning and distributing selected layers, and checks
 * the layer list, the selection and the undo stack after each. A layer list runs from bottom to
 * top, so the last entry is drawn over the others. Layers are compared by pointer: reordering
 * keeps the objects, while a layer that is moved is replaced by a new object and the selection has
 * to follow it. A command that changes nothing must record no step, and one that moves several
 * layers records a single step.
 */
#include "EditorFixtures.h"

#include "layers/EllipseLayer.h"
#include "layers/FillLayer.h"
#include "layers/PenLayer.h"
#include "layers/StampLayer.h"
#include "layers/TextLayer.h"

#include <gtest/gtest.h>

#include <map>

using namespace vesk;
using namespace vesk::test;

namespace {

// Layers named by one letter, so orders read as strings: "ABsS" and the like.
struct Named {
    // Keeps the layers alive for as long as the test runs, so the raw pointers put into a
    // selection set stay valid.
    std::map<char, LayerPtr> byName;
    LayerList list(const std::string& names) {
        LayerList layers;
        for (char c : names) {
            // The lookup adds the letter before size() is read, so the first new letter gets x =
            // 10, the second 20. A letter seen before gives back its existing layer, so the same
            // objects can be listed again.
            auto& layer = byName[c];
            if (!layer)
                layer = box({double(10 * byName.size()), 0, 5, 5});
            layers.push_back(layer);
        }
        return layers;
    }
    std::string names(const LayerList& layers) const {
        std::string s;
        // Compares pointers, so a layer that had been replaced by a copy would match no letter and
        // drop out of the string.
        for (const LayerPtr& layer : layers)
            for (const auto& [c, l] : byName)
                if (l == layer)
                    s += c;
        return s;
    }
};

// Both strings run from the bottom layer to the top one: bringToFront moves letters to the right
// end, sendToBack to the left. In each row the selected letters keep their own order.
struct ArrangeCase {
    std::string before;
    std::string selected;
    LayerArrangement arrangement;
    std::string after; // equal to before: no step
};

} // namespace

TEST(Arrange, SetMovesTogetherAndRecordsAStepOnlyWhenTheOrderChanges) {
    const ArrangeCase cases[] = {
        {"AxyB", "xy", LayerArrangement::bringForward, "ABxy"},
        {"AxyB", "xy", LayerArrangement::sendBackward, "xyAB"},
        {"AxyB", "xy", LayerArrangement::bringToFront, "ABxy"},
        {"AxyB", "xy", LayerArrangement::sendToBack, "xyAB"},
        {"xAy", "xy", LayerArrangement::bringForward, "Axy"},
        {"xAy", "xy", LayerArrangement::sendBackward, "xyA"},
        {"ABxy", "xy", LayerArrangement::bringForward, "ABxy"},
        {"xyAB", "xy", LayerArrangement::sendToBack, "xyAB"},
        {"AxByC", "xy", LayerArrangement::bringToFront, "ABCxy"},
    };
    for (const ArrangeCase& c : cases) {
        SCOPED_TRACE(c.before + " " + std::to_string(int(c.arrangement)));
        EditorVM vm(filledImage(100, 100));
        Named named;
        vm.setLayers(named.list(c.before));
        LayerIdSet selection;
        for (char s : c.selected)
            selection.insert(named.byName[s].get());
        vm.setMultiSelection(selection);
        // Each row has an A that is not in the set. If the single selection were used, A would be
        // the layer to move.
        vm.setSelectedLayer(named.byName['A']); // the set wins over the single selection

        vm.arrangeSelection(c.arrangement);
        EXPECT_EQ(named.names(vm.layers()), c.after);
        EXPECT_EQ(vm.undoStack().size(), c.after == c.before ? 0u : 1u);
        EXPECT_EQ(vm.multiSelection(), selection);
    }
}

// No set is selected here, so the commands act on the single selection.
TEST(Arrange, SingleLayerMovesOneStepOrToAnEndAndStopsAtTheEnds) {
    EditorVM vm(filledImage(100, 100));
    Named named;
    vm.setLayers(named.list("ABC"));
    vm.setSelectedLayer(named.byName['C']);
    vm.arrangeSelection(LayerArrangement::bringForward); // already on top
    vm.setSelectedLayer(named.byName['A']);
    vm.arrangeSelection(LayerArrangement::sendBackward); // already at the bottom
    EXPECT_TRUE(vm.undoStack().empty());

    int stores = 0;
    QObject::connect(&vm, &EditorVM::layersChanged, [&] { ++stores; });
    // From here A is the selected layer: one step up gives BAC, the front BCA, the back ABC again.
    // That makes three undo steps, although the order ends as it began.
    vm.arrangeSelection(LayerArrangement::bringForward);
    EXPECT_EQ(named.names(vm.layers()), "BAC");
    EXPECT_EQ(stores, 2); // taken out, then put back in
    vm.arrangeSelection(LayerArrangement::bringToFront);
    EXPECT_EQ(named.names(vm.layers()), "BCA");
    vm.arrangeSelection(LayerArrangement::sendToBack);
    EXPECT_EQ(named.names(vm.layers()), "ABC");
    EXPECT_EQ(vm.undoStack().size(), 3u);
    EXPECT_EQ(vm.selectedLayer(), named.byName['A']);
}

TEST(Align, LeftMovesEveryLayerToTheSelectionsLeftEdgeInOneStep) {
    EditorVM vm(filledImage(200, 200));
    const LayerPtr a = box({10, 0, 20, 10}), b = box({40, 30, 10, 10}), c = box({70, 60, 30, 10});
    // Lies further left than the selection, whose left edge is 10. If unselected layers counted,
    // everything would line up at 0.
    const LayerPtr outside = box({0, 100, 5, 5});
    vm.setLayers({a, outside, b, c});
    vm.setMultiSelection({a.get(), b.get(), c.get()});
    vm.alignSelection(SelectionAlignment::left);

    ASSERT_EQ(vm.undoStack().size(), 1u);
    EXPECT_EQ(vm.layers()[0], a); // on the edge already: the very same object
    EXPECT_EQ(vm.layers()[1], outside);
    EXPECT_EQ(vm.layers()[2]->bounds(), QRectF(10, 30, 10, 10));
    EXPECT_EQ(vm.layers()[3]->bounds(), QRectF(10, 60, 30, 10));
    // The two moved layers are new objects, so the set must hold their new pointers; the old ones
    // would select nothing in the list.
    EXPECT_EQ(vm.multiSelection(), (LayerIdSet{a.get(), vm.layers()[2].get(), vm.layers()[3].get()}));

    // Aligned already: no step, nothing published.
    int changes = 0;
    QObject::connect(&vm, &EditorVM::changed, [&] { ++changes; });
    vm.alignSelection(SelectionAlignment::left);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(vm.undoStack().size(), 1u);
}

TEST(Align, EachModeUsesTheSelectionsOwnBoundingBox) {
    // The union spans x 10 to 60 and y 10 to 80, so its centre is (35, 45). Centred across, a
    // starts at 35 - 10 = 25 and b at 35 - 5 = 30; aligned to the bottom, a starts at 80 - 20 =
    // 60.
    struct Case {
        SelectionAlignment mode;
        QRectF first, second;
    };
    // a = (10, 10, 20, 20), b = (50, 40, 10, 40): the union is (10, 10, 50, 70).
    const Case cases[] = {
        {SelectionAlignment::horizontalCenter, {25, 10, 20, 20}, {30, 40, 10, 40}},
        {SelectionAlignment::right, {40, 10, 20, 20}, {50, 40, 10, 40}},
        {SelectionAlignment::top, {10, 10, 20, 20}, {50, 10, 10, 40}},
        {SelectionAlignment::verticalCenter, {10, 35, 20, 20}, {50, 25, 10, 40}},
        {SelectionAlignment::bottom, {10, 60, 20, 20}, {50, 40, 10, 40}},
    };
    for (const Case& c : cases) {
        EditorVM vm(filledImage(200, 200));
        const LayerPtr a = box({10, 10, 20, 20}), b = box({50, 40, 10, 40});
        vm.setLayers({a, b});
        vm.setMultiSelection({a.get(), b.get()});
        vm.alignSelection(c.mode);
        EXPECT_EQ(vm.layers()[0]->bounds(), c.first) << int(c.mode);
        EXPECT_EQ(vm.layers()[1]->bounds(), c.second) << int(c.mode);
    }
}

TEST(Distribute, SpacesTheCentresOfTheMiddleLayersEvenly) {
    EditorVM vm(filledImage(300, 300));
    // Centres along x: 0, 10, 100 (the middle one given first in the list).
    const LayerPtr middle = box({5, 0, 10, 10}), left = box({-5, 20, 10, 10}), right = box({90, 40, 20, 10});
    vm.setLayers({middle, left, right});
    vm.setMultiSelection({left.get(), middle.get()});
    vm.distributeSelection(SelectionDistribution::horizontal); // two layers: nothing
    EXPECT_TRUE(vm.undoStack().empty());

    // The outermost centres, 0 and 100, stay and the middle one goes to 50, so its box starts at
    // 45. Order comes from the centres, not from the list. The gaps between the boxes end up
    // unequal, 40 and 35, because only centres are spaced.
    vm.setMultiSelection({left.get(), middle.get(), right.get()});
    vm.distributeSelection(SelectionDistribution::horizontal);
    ASSERT_EQ(vm.undoStack().size(), 1u);
    EXPECT_EQ(vm.layers()[0]->bounds(), QRectF(45, 0, 10, 10));
    EXPECT_EQ(vm.layers()[1], left);
    EXPECT_EQ(vm.layers()[2], right);

    // Equal centres along the axis: nothing moves.
    EditorVM same(filledImage(100, 100));
    // All three centres lie at x = 5 although r is wider and starts at -5, so equal centres are
    // what counts, not equal left edges.
    const LayerPtr p = box({0, 0, 10, 10}), q = box({0, 30, 10, 10}), r = box({-5, 60, 20, 10});
    same.setLayers({p, q, r});
    same.setMultiSelection({p.get(), q.get(), r.get()});
    same.distributeSelection(SelectionDistribution::horizontal);
    EXPECT_TRUE(same.undoStack().empty());
    same.distributeSelection(SelectionDistribution::vertical); // centres 5, 35, 65: even already
    EXPECT_TRUE(same.undoStack().empty());
}

// A full-image fill has no bounds of its own (the zero rectangle at the origin): it takes
// no part in the reference box or the spacing, and it does not move.
TEST(Align, AFullImageFillInTheSelectionIsLeftOut) {
    EditorVM vm(filledImage(300, 300));
    const LayerPtr fill = FillLayer::make({CodableColor{0, 0, 1, 1}, 1, std::nullopt});
    const LayerPtr a = box({40, 50, 20, 10}), b = box({90, 80, 10, 10}), c = box({200, 120, 40, 10});
    vm.setLayers({fill, a, b, c});
    vm.selectAllLayers();
    // The fill does belong to the selection, so leaving it out is up to the align and distribute
    // commands.
    ASSERT_EQ(vm.multiSelection().size(), 4u);

    // Taking the fill's zero rectangle into the box would put the left edge at 0; without it the
    // edge is a's own 40, and a stays the same object.
    vm.alignSelection(SelectionAlignment::left);
    EXPECT_EQ(vm.layers()[0], fill);
    EXPECT_EQ(vm.layers()[1], a);
    EXPECT_EQ(vm.layers()[2]->bounds(), QRectF(40, 80, 10, 10));
    EXPECT_EQ(vm.layers()[3]->bounds(), QRectF(40, 120, 40, 10));
    vm.alignSelection(SelectionAlignment::top);
    EXPECT_EQ(vm.layers()[2]->bounds(), QRectF(40, 50, 10, 10));
    EXPECT_EQ(vm.undoStack().size(), 2u);
    vm.alignSelection(SelectionAlignment::top);
    EXPECT_EQ(vm.undoStack().size(), 2u) << "aligned already, the fill included";

    // Centres 50, 45 and 60 along x: a goes halfway between the other two; the fill's
    // centre 0 does not count.
    const LayerList aligned = vm.layers();
    // By centre the order is b (45), a (50), c (60). The ends stay and a's centre goes to 52.5, so
    // with a width of 20 it starts at 42.5.
    vm.distributeSelection(SelectionDistribution::horizontal);
    EXPECT_EQ(vm.layers()[0], fill);
    EXPECT_EQ(vm.layers()[1]->bounds(), QRectF(42.5, 50, 20, 10));
    EXPECT_EQ(vm.layers()[2], aligned[2]);
    EXPECT_EQ(vm.layers()[3], aligned[3]);

    // One layer with bounds beside the fill: nothing to align it with.
    EditorVM alone(filledImage(300, 300));
    alone.setLayers({fill, a});
    alone.selectAllLayers();
    alone.alignSelection(SelectionAlignment::left);
    alone.alignSelection(SelectionAlignment::bottom);
    EXPECT_TRUE(alone.undoStack().empty());
}

// Bounds computed through turns and font metrics differ from the target by rounding
// (9.0000000000000036 against 9); a selection aligned once is aligned.
TEST(Align, AlignedSelectionRecordsNoSecondStepInAnyMode) {
    // Each mode gets a fresh editor and layers of several kinds at uneven coordinates, since
    // rounding differs with how a layer works out its bounds. An exact comparison with the target
    // could find a tiny move left to make each time.
    for (SelectionAlignment mode : {SelectionAlignment::left, SelectionAlignment::horizontalCenter, SelectionAlignment::right,
                                    SelectionAlignment::top, SelectionAlignment::verticalCenter, SelectionAlignment::bottom}) {
        SCOPED_TRACE(int(mode));
        EllipseLayer::Fields ellipse;
        ellipse.rect = QRectF(9.1, 13.7, 61.3, 27.9);
        ellipse.rotation = 0.7;
        ellipse.color = CodableColor{1, 0, 0, 1};
        TextLayer::Fields text;
        text.position = QPointF(101.3, 7.77);
        text.text = QStringLiteral("Align me\nplease");
        text.fontSize = 17.3;
        text.color = CodableColor{0, 0, 0, 1};
        PenLayer::Fields pen;
        pen.points = {{30.1, 90.3}, {47.9, 120.7}, {81.3, 99.9}};
        pen.strokeWidth = 3.3;
        pen.color = CodableColor{0, 0, 1, 1};
        StampLayer::Fields stamp;
        stamp.center = QPointF(150.7, 160.1);
        stamp.symbolName = QStringLiteral("star.fill");
        stamp.size = 33.3;
        stamp.rotation = 0.3;
        stamp.color = CodableColor{1, 0.5, 0, 1};
        const LayerList layers{EllipseLayer::make(ellipse), TextLayer::make(text), PenLayer::make(pen),
                               StampLayer::make(stamp), mosaic({17.3, 190.1, 70.7, 31.3}, MosaicStyle::pixelate, 9)};
        EditorVM vm(filledImage(300, 300));
        vm.setLayers(layers);
        vm.selectAllLayers();
        vm.alignSelection(mode);
        // The first pass must really move something, or the second one finding nothing to do would
        // prove little.
        ASSERT_EQ(vm.undoStack().size(), 1u);

        int changes = 0;
        QObject::connect(&vm, &EditorVM::changed, [&] { ++changes; });
        const LayerList aligned = vm.layers();
        vm.alignSelection(mode);
        EXPECT_EQ(vm.undoStack().size(), 1u);
        EXPECT_EQ(changes, 0);
        // The pointers must match too: a layer replaced by one shifted by a rounding error would
        // show up here.
        EXPECT_EQ(vm.layers(), aligned);
    }
}
