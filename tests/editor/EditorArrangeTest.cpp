#include "EditorFixtures.h"

#include <gtest/gtest.h>

#include <map>

using namespace vesk;
using namespace vesk::test;

namespace {

// Layers named by one letter, so orders read as strings: "ABsS" and the like.
struct Named {
    std::map<char, LayerPtr> byName;
    LayerList list(const std::string& names) {
        LayerList layers;
        for (char c : names) {
            auto& layer = byName[c];
            if (!layer)
                layer = box({double(10 * byName.size()), 0, 5, 5});
            layers.push_back(layer);
        }
        return layers;
    }
    std::string names(const LayerList& layers) const {
        std::string s;
        for (const LayerPtr& layer : layers)
            for (const auto& [c, l] : byName)
                if (l == layer)
                    s += c;
        return s;
    }
};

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
        vm.setSelectedLayer(named.byName['A']); // the set wins over the single selection

        vm.arrangeSelection(c.arrangement);
        EXPECT_EQ(named.names(vm.layers()), c.after);
        EXPECT_EQ(vm.undoStack().size(), c.after == c.before ? 0u : 1u);
        EXPECT_EQ(vm.multiSelection(), selection);
    }
}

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
    const LayerPtr outside = box({0, 100, 5, 5});
    vm.setLayers({a, outside, b, c});
    vm.setMultiSelection({a.get(), b.get(), c.get()});
    vm.alignSelection(SelectionAlignment::left);

    ASSERT_EQ(vm.undoStack().size(), 1u);
    EXPECT_EQ(vm.layers()[0], a); // on the edge already: the very same object
    EXPECT_EQ(vm.layers()[1], outside);
    EXPECT_EQ(vm.layers()[2]->bounds(), QRectF(10, 30, 10, 10));
    EXPECT_EQ(vm.layers()[3]->bounds(), QRectF(10, 60, 30, 10));
    EXPECT_EQ(vm.multiSelection(), (LayerIdSet{a.get(), vm.layers()[2].get(), vm.layers()[3].get()}));

    // Aligned already: no step, nothing published.
    int changes = 0;
    QObject::connect(&vm, &EditorVM::changed, [&] { ++changes; });
    vm.alignSelection(SelectionAlignment::left);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(vm.undoStack().size(), 1u);
}

TEST(Align, EachModeUsesTheSelectionsOwnBoundingBox) {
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

    vm.setMultiSelection({left.get(), middle.get(), right.get()});
    vm.distributeSelection(SelectionDistribution::horizontal);
    ASSERT_EQ(vm.undoStack().size(), 1u);
    EXPECT_EQ(vm.layers()[0]->bounds(), QRectF(45, 0, 10, 10));
    EXPECT_EQ(vm.layers()[1], left);
    EXPECT_EQ(vm.layers()[2], right);

    // Equal centres along the axis: nothing moves.
    EditorVM same(filledImage(100, 100));
    const LayerPtr p = box({0, 0, 10, 10}), q = box({0, 30, 10, 10}), r = box({-5, 60, 20, 10});
    same.setLayers({p, q, r});
    same.setMultiSelection({p.get(), q.get(), r.get()});
    same.distributeSelection(SelectionDistribution::horizontal);
    EXPECT_TRUE(same.undoStack().empty());
    same.distributeSelection(SelectionDistribution::vertical); // centres 5, 35, 65: even already
    EXPECT_TRUE(same.undoStack().empty());
}
