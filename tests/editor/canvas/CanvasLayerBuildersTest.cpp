/*
 * Checks how a drag becomes a layer: the end points are first constrained by the modifier keys,
 * and then a layer of the tool's kind is built from them in the current tool style. Mosaics drawn
 * freely, cut-out bands and callouts have builders of their own, tested here with their size
 * limits. The last tests follow layers further, through copying, the model's layer list,
 * rendering, hit testing and a round trip through a file. No window is needed; the model supplies
 * the styles and the document.
 */
#include "EditorFixtures.h"
#include "KindSamples.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasLayerBuilders.h"
#include "layers/ArrowLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <unordered_set>

using namespace vesk;
using namespace vesk::test;
namespace B = CanvasLayerBuilders;

namespace {

// Snapped segments go through square roots and angles, so their ends can't be compared exactly.
void expectCloseTo(QPointF a, QPointF b, double tolerance = 0.01) {
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace

TEST(CanvasLayerBuilders, ModifiersConstrainTheDrag) {
    // Shift takes the longer side for both and keeps the directions: (-15, 10) becomes (-15, 15),
    // which ends at (-5, 25). Segments turn to the nearest of the fixed angles at their full
    // length; (10, 4) lies at about 22 degrees and goes to 0, (10, 6) at about 31 and goes to 45.
    // Alt mirrors the end about the start. With both keys the square comes first: (60, 70) becomes
    // (70, 70), whose mirror is (30, 30).
    struct Case {
        const char* name;
        ToolKind tool;
        Qt::KeyboardModifiers modifiers;
        QPointF from, to, start, end;
    } const cases[] = {
        {"square", ToolKind::rect, Qt::ShiftModifier, {10, 10}, {40, 20}, {10, 10}, {40, 40}},
        {"square up-left", ToolKind::rect, Qt::ShiftModifier, {10, 10}, {-5, 20}, {10, 10}, {-5, 25}},
        {"segment to 0°", ToolKind::arrow, Qt::ShiftModifier, {0, 0}, {10, 4}, {0, 0}, {std::hypot(10, 4), 0}},
        {"segment to 45°", ToolKind::line, Qt::ShiftModifier, {0, 0}, {10, 6},
         {0, 0}, QPointF(1, 1) * std::hypot(10, 6) / std::sqrt(2)},
        {"centred", ToolKind::ellipse, Qt::AltModifier, {50, 50}, {60, 70}, {40, 30}, {60, 70}},
        {"square, then centred", ToolKind::rect, Qt::ShiftModifier | Qt::AltModifier, {50, 50}, {60, 70},
         {30, 30}, {70, 70}},
        {"Alt leaves segments", ToolKind::arrow, Qt::AltModifier, {5, 5}, {9, 7}, {5, 5}, {9, 7}},
        {"Shift leaves the pen", ToolKind::pen, Qt::ShiftModifier, {5, 5}, {9, 7}, {5, 5}, {9, 7}},
    };
    for (const Case& c : cases) {
        const auto [start, end] = B::constrainDrag(c.tool, c.modifiers, c.from, c.to);
        SCOPED_TRACE(c.name);
        expectCloseTo(start, c.start);
        expectCloseTo(end, c.end);
    }
    // The square of (10, 10) to (-5, 20) is the box (-5, 10, 15, 15).
    EditorVM vm(filledImage(100, 100));
    const auto [a, b] = B::constrainDrag(ToolKind::rect, Qt::ShiftModifier, {10, 10}, {-5, 20});
    // The constrained end lies to the left of the start, so the builder has to normalise the two
    // points; otherwise the rectangle would have a negative width.
    const auto square = B::makeDragLayer(ToolKind::rect, *vm.styles(), a, b);
    EXPECT_EQ(static_cast<const RectLayer&>(*square).fields().rect, QRectF(-5, 10, 15, 15));
}

// One layer per tool, in its tool's style; the tools without a two-point layer make none.
TEST(CanvasLayerBuilders, EachToolDrawsItsKind) {
    EditorVM vm(filledImage(100, 100));
    ToolStyleState& s = *vm.styles();
    // Values chosen so that a layer which takes on the style can be told from one that ignores it.
    s.setShapeShadow(ShadowStyle::hard);
    s.setShapeOpacity(0.5);
    struct Case {
        ToolKind tool;
        std::optional<LayerKind> kind;
    } const cases[] = {
        {ToolKind::arrow, LayerKind::arrow},     {ToolKind::rect, LayerKind::rect},
        {ToolKind::ellipse, LayerKind::ellipse}, {ToolKind::mosaic, LayerKind::mosaic},
        {ToolKind::line, LayerKind::line},       {ToolKind::highlighter, LayerKind::highlighter},
        {ToolKind::simplify, LayerKind::simplify}, {ToolKind::spotlight, LayerKind::spotlight},
        {ToolKind::polygon, LayerKind::polygon}, {ToolKind::blur, std::nullopt},
        {ToolKind::chapter, std::nullopt},       {ToolKind::text, std::nullopt},
    };
    for (const Case& c : cases) {
        const LayerPtr layer = B::makeDragLayer(c.tool, s, {10, 10}, {50, 30});
        // Compares presence both ways: a tool that should draw must give a layer, and one without
        // a two-point layer must give null. It stops the test on a mismatch, since the lines below
        // use the layer.
        ASSERT_EQ(layer != nullptr, c.kind.has_value()) << ToolKinds::toRaw(c.tool).toStdString();
        if (!layer)
            continue;
        EXPECT_EQ(layer->kind(), c.kind);
        EXPECT_FALSE(layer->isLocked());
    }
    const LayerPtr rect = B::makeDragLayer(ToolKind::rect, s, {10, 10}, {50, 30});
    EXPECT_EQ(rect->shadow(), ShadowStyle::hard);
    EXPECT_EQ(rect->opacity(), 0.5);
    // The style still asks for a hard shadow here, but this kind is built without one.
    EXPECT_EQ(B::makeDragLayer(ToolKind::simplify, s, {0, 0}, {5, 5})->shadow(), ShadowStyle::none);

    // A polygon style out of range draws what the layers can: 3 to 12 sides, a ratio that
    // is not a number as the sharpest star.
    for (const auto& [sides, drawn] : {std::pair{2, 3}, std::pair{30, 12}, std::pair{7, 7}}) {
        s.setPolygonSides(sides);
        const auto polygon = B::makeDragLayer(ToolKind::polygon, s, {0, 0}, {40, 40});
        EXPECT_EQ(static_cast<const PolygonLayer&>(*polygon).fields().sides, drawn);
    }
    // NaN passes through ordinary minimum and maximum comparisons unpredictably, so it needs a
    // defined result: the lowest ratio, 0.1.
    s.setPolygonInnerRatio(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(static_cast<const PolygonLayer&>(*B::makeDragLayer(ToolKind::polygon, s, {0, 0}, {9, 9})).fields().innerRatio,
              0.1);
}

TEST(CanvasLayerBuilders, FreeFormMosaicsAndCutOutBands) {
    EditorVM vm(filledImage(100, 100));
    ToolStyleState& s = *vm.styles();
    // On one horizontal line: a box 1 high, shifted up by 0.5.
    const std::vector<QPointF> line{{10, 20}, {30, 20}, {50, 20}};
    // Points are stored as fractions of the box, and a height of 0 would mean dividing by zero.
    // With the box from 19.5 to 20.5, the middle point becomes (30 - 10) / 40 = 0.5 across and 0.5
    // / 1 = 0.5 down.
    const auto flat = B::makeMosaicPolygonLayer(s, line);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->fields().rect, QRectF(10, 19.5, 40, 1));
    EXPECT_EQ(flat->fields().polygonPoints[1], QPointF(0.5, 0.5));
    // Fewer than three points enclose nothing, so no layer is made.
    EXPECT_FALSE(B::makeMosaicPolygonLayer(s, std::vector<QPointF>{{0, 0}, {10, 10}}));

    const QRectF canvas(0, 0, 400, 300);
    // A band spans the canvas in one direction and takes the drag's extent in the other. A drag 2
    // wide is widened to 6 about its centre at 101, giving 98 to 104.
    EXPECT_EQ(B::cutOutBand(CutOutOrientation::vertical, {100, 50, 2, 30}, canvas), QRectF(98, 0, 6, 300));
    EXPECT_EQ(B::cutOutBand(CutOutOrientation::horizontal, {100, 50, 60, 20}, canvas), QRectF(0, 50, 400, 20));
    EXPECT_FALSE(B::cutOutBand(CutOutOrientation::vertical, {500, 50, 30, 30}, canvas)) << "outside the canvas";
    // Widening about 399 gives 396 to 402, and the canvas cuts that to 400. The 4 that remain are
    // less than 6, so there is no band.
    EXPECT_FALSE(B::cutOutBand(CutOutOrientation::vertical, {398, 50, 2, 30}, canvas)) << "thinner than 6 at the edge";
}

TEST(CanvasLayerBuilders, CalloutsTakeTheDragNearestThePointer) {
    // The callout's box takes 65 percent of the drag in both directions, at the pointer's end: 200
    // by 100 leaves 130 by 65, starting at (170, 135).
    EXPECT_EQ(B::calloutDragRect({100, 100}, {300, 200}), QRectF(QPointF(170, 135), QPointF(300, 200)));
    EXPECT_EQ(B::calloutDragRect({100, 100}, {140, 110}).size(), QSizeF(26, 6.5));
}

// The Alt-drag makes its copy with offsetBy(0, 0): every kind must answer with a new
// object, or the list would hold one layer twice.
TEST(CanvasLayerBuilders, EveryKindCopiesIntoANewObject) {
    EditorVM vm(kindSampleBase());
    LayerList layers;
    std::set<LayerKind> kinds;
    for (const KindSample& sample : everyKindSamples()) {
        kinds.insert(*sample.layer->kind());
        // A move by nothing is the case where returning the same object would be tempting, as
        // layers are shared by pointer.
        const LayerPtr copy = sample.layer->offsetBy(0, 0);
        ASSERT_TRUE(copy) << sample.name;
        EXPECT_NE(copy.get(), sample.layer.get()) << sample.name;
        EXPECT_EQ(copy->kind(), sample.layer->kind()) << sample.name;
        // Original and copy both go into the list, so a shared object would appear there twice and
        // fail the check at the end.
        layers.push_back(sample.layer);
        layers.push_back(copy);
    }
    // Makes sure the samples cover twenty different kinds; a kind without a sample would otherwise
    // go untested unnoticed.
    EXPECT_EQ(kinds.size(), 20u);
    vm.setLayers(layers);
    // Compares addresses and not contents, because a copy moved by (0, 0) is meant to look the
    // same as its original.
    std::unordered_set<const DrawingLayer*> seen;
    for (const LayerPtr& layer : vm.layers())
        EXPECT_TRUE(seen.insert(layer.get()).second);
}

// A rectangle dragged 3.5 across and not at all down is kept: it draws, is hit, saves and
// opens again.
TEST(CanvasLayerBuilders, AZeroHighRectangleLivesOn) {
    EditorVM vm(filledImage(100, 100, Qt::white));
    const LayerPtr flat = B::makeDragLayer(ToolKind::rect, *vm.styles(), {20, 40}, {23.5, 40});
    // The height has to stay exactly 0: neither the builder nor the file may widen the rectangle
    // or drop it as empty.
    EXPECT_EQ(static_cast<const RectLayer&>(*flat).fields().rect, QRectF(20, 40, 3.5, 0));
    vm.addLayer(flat);
    const auto image = vm.renderComposite();
    ASSERT_TRUE(image);
    // With no inside to fill, the stroke is what can change this pixel on the white image.
    EXPECT_NE(image->pixelColor(21, 40), QColor(Qt::white)) << "its stroke shows";
    EXPECT_TRUE(flat->hitTest({21, 40}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flat.vesk"));
    ASSERT_TRUE(vm.writeDocument(path));
    // Loads into a second model, so the rectangle checked below comes from the file and not from
    // the layer still held here.
    const auto loaded = EditorVM::load(path);
    ASSERT_TRUE(loaded) << loaded.error().description.toStdString();
    ASSERT_EQ((*loaded)->layers().size(), 1u);
    EXPECT_EQ(static_cast<const RectLayer&>(*(*loaded)->layers()[0]).fields().rect, QRectF(20, 40, 3.5, 0));
}
