/*
 * Calls the functions that write tool styles on a blank EditorVM, then reads the result back from
 * the style state, the layer list and the undo stack. A style write may reach a layer only in the
 * highlighter case; the other tests check that layers and undo stay untouched. The later tests
 * drive ToolOptionsState, whose slider turns a begin, change and end sequence into at most one
 * undo step, and whose signal reports changed DIY values.
 */
#include "InspectorFixtures.h"

#include "inspector/StyleWrites.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/tiles/TilePalette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk {
namespace {

using test::addSelected;
using test::blankModel;
using test::kBlue;
using test::kRed;


TEST(StyleWrites, StrokeColourRowRecoloursOnlyASelectedHighlighterWithTheHighlighterTool) {
    struct Case {
        const char* name;
        ToolKind tool;
        bool selectHighlighter;
        CodableColor layerColor;
        CodableColor pick;
        std::size_t undoSteps;
    };
    const CodableColor marker{1, 0.8, 0, 0.5};
    // The first pick is 0.004 away from the marker in red and still counts as the same colour. The
    // last two rows each drop one condition, the tool or the selection, and so expect no undo
    // step.
    const Case cases[] = {
        {"same colour", ToolKind::highlighter, true, marker, {1.004, 0.8, 0, 0.5}, 0},
        {"other colour", ToolKind::highlighter, true, marker, {0.2, 0.78, 0.35, 0.5}, 1},
        {"arrow tool", ToolKind::arrow, true, marker, {0.2, 0.78, 0.35, 0.5}, 0},
        {"nothing selected", ToolKind::highlighter, false, marker, {0.2, 0.78, 0.35, 0.5}, 0},
    };
    for (const Case& c : cases) {
        auto vm = blankModel();
        vm->setCurrentTool(c.tool);
        const LayerPtr layer = test::highlighterLayer(c.layerColor);
        // Adding without undo keeps the stack empty, so the size checked below counts the steps of
        // the colour write alone.
        vm->appendLayerWithoutUndo(layer);
        if (c.selectHighlighter)
            vm->setSelectedLayer(layer);
        applyStrokeColor(*vm, c.pick);
        EXPECT_EQ(vm->styles()->strokeColor(), c.pick) << c.name;
        EXPECT_EQ(vm->undoStack().size(), c.undoSteps) << c.name;
        // Recolouring puts a new layer object in the list, so comparing pointers tells whether the
        // layer was replaced.
        EXPECT_EQ(vm->layers().front() == layer, c.undoSteps == 0) << c.name;
    }
}

TEST(StyleWrites, SwatchKeepsTheHighlighterAlphaAndIsOpaqueElsewhere) {
    auto vm = blankModel();
    // The 0.35 set here is the alpha that the palette pick has to carry over to blue.
    vm->styles()->setStrokeColor({1, 1, 0, 0.35});
    vm->setCurrentTool(ToolKind::highlighter);
    pickPaletteColor(*vm, kBlue);
    EXPECT_EQ(vm->styles()->strokeColor(), kBlue.withAlpha(0.35));
    EXPECT_TRUE(isStrokeSwatchSelected(*vm, kBlue)) << "alpha is not compared";
    vm->setCurrentTool(ToolKind::pen);
    pickPaletteColor(*vm, kRed);
    EXPECT_EQ(vm->styles()->strokeColor(), kRed);
    // A NaN channel compares unequal to everything, so no swatch may claim such a colour.
    vm->styles()->setStrokeColor({std::nan(""), 0.27, 0.27, 1});
    EXPECT_FALSE(isStrokeSwatchSelected(*vm, kRed));
}

TEST(StyleWrites, ShapeFillRowKeepsAtMostOneFillAndNeverTouchesLayers) {
    auto vm = blankModel();
    const LayerPtr rect = test::rectLayer();
    addSelected(*vm, rect);
    ToolStyleState& s = *vm->styles();
    EXPECT_TRUE(isShapeNoFillMarked(*vm));

    pickShapeFillColor(*vm, kBlue);
    EXPECT_EQ(s.shapeFillColor(), std::optional<CodableColor>(CodableColor{0.22, 0.56, 0.96, 1}));
    EXPECT_FALSE(s.shapeGradient().has_value());
    EXPECT_TRUE(isShapeFillSwatchMarked(*vm, kBlue));
    EXPECT_FALSE(isShapeNoFillMarked(*vm));

    // The fill is kRed at half alpha, and the red swatch is still marked because the mark leaves
    // alpha out.
    s.setShapeFillColor(CodableColor{0.95, 0.29, 0.25, 0.5});
    EXPECT_TRUE(isShapeFillSwatchMarked(*vm, kRed));

    toggleShapeGradient(*vm);
    EXPECT_EQ(s.shapeGradient(), std::optional<GradientFill>(GradientFill::defaultGradient()));
    EXPECT_FALSE(s.shapeFillColor().has_value());
    EXPECT_TRUE(isShapeGradientMarked(*vm));

    struct Angle {
        const char* text;
        double radians;
    };
    // Degrees typed as text end up as radians. "400" is held at 360 and not wrapped to 40, and
    // "12,6" takes the comma as a decimal point and rounds to 13 degrees.
    for (const Angle& a : {Angle{"45", M_PI / 4}, Angle{"400", 2 * M_PI}, Angle{"12,6", 13 * M_PI / 180}}) {
        commitShapeGradientAngleText(*vm, a.text);
        EXPECT_NEAR(s.shapeGradient()->angle, a.radians, 1e-12) << a.text;
    }
    // Text that is no number leaves the 13 degrees of the last commit in place.
    commitShapeGradientAngleText(*vm, "abc");
    EXPECT_NEAR(s.shapeGradient()->angle, 13 * M_PI / 180, 1e-12);
    // Gradient colours are stored opaque: the 0.4 alpha passed in becomes 1.
    setShapeGradientStartColor(*vm, {1, 0, 0, 0.4});
    EXPECT_EQ(s.shapeGradient()->startColor, (CodableColor{1, 0, 0, 1}));

    // Style code elsewhere may leave both set: the gradient wins the marks.
    s.setShapeFillColor(kBlue);
    EXPECT_FALSE(isShapeFillSwatchMarked(*vm, kBlue));
    EXPECT_TRUE(isShapeGradientMarked(*vm));
    EXPECT_FALSE(isShapeNoFillMarked(*vm));

    // A picked colour replaces the gradient and loses its alpha, just as a swatch does.
    setShapeFillFromPicker(*vm, {0.1, 0.2, 0.3, 0.4});
    EXPECT_EQ(s.shapeFillColor(), std::optional<CodableColor>(CodableColor{0.1, 0.2, 0.3, 1}));
    EXPECT_FALSE(s.shapeGradient().has_value());

    // Off again, and gradient edits without a gradient do nothing.
    toggleShapeGradient(*vm);
    // The first toggle swapped the picked fill for a gradient; this one removes the gradient
    // without bringing the fill back, so "no fill" is marked.
    toggleShapeGradient(*vm);
    EXPECT_TRUE(isShapeNoFillMarked(*vm));
    setShapeGradientAngleDegrees(*vm, 90);
    setShapeGradientEndColor(*vm, kRed);
    EXPECT_FALSE(s.shapeGradient().has_value());

    // The rectangle was selected during all these writes, yet the list and the selection still
    // hold the very same object.
    EXPECT_EQ(vm->layers().front(), rect);
    EXPECT_EQ(vm->selectedLayer(), rect);
    EXPECT_TRUE(vm->undoStack().empty());
}

TEST(SliderDragUndo, OneStepPerDragAndNoneWithoutAChange) {
    auto vm = blankModel();
    const LayerPtr marker = test::highlighterLayer({1, 1, 0, 0.5});
    addSelected(*vm, marker);
    ToolOptionsState state;

    // A drag that ends without noteChanged must leave the undo stack empty.
    state.shapeRotationSlider.begin(*vm);
    EXPECT_TRUE(state.shapeRotationSlider.isDragging());
    state.shapeRotationSlider.end(*vm);
    EXPECT_TRUE(vm->undoStack().empty());
    EXPECT_FALSE(state.shapeRotationSlider.isDragging());

    state.shapeRotationSlider.begin(*vm);
    for (int i = 0; i < 20; ++i) {
        HighlighterLayer::Fields f = std::dynamic_pointer_cast<const HighlighterLayer>(vm->selectedLayer())->fields();
        f.rect.translate(1, 0);
        const LayerPtr next = HighlighterLayer::make(f);
        vm->replaceLayer(vm->selectedLayer(), next);
        // The next pass reads its layer from the selection, so the selection has to follow each
        // replacement.
        vm->setSelectedLayer(next);
        state.shapeRotationSlider.noteChanged();
    }
    state.shapeRotationSlider.end(*vm);
    ASSERT_EQ(vm->undoStack().size(), 1u);
    // One undo goes back over all 20 moves to the layer object from before the drag.
    vm->undo();
    EXPECT_EQ(vm->layers().front(), marker);
}

TEST(ToolOptionsState, StartsEmptyAndAnnouncesOnlyRealDIYChanges) {
    ToolOptionsState state;
    EXPECT_TRUE(state.stampSearch.isEmpty());
    EXPECT_FALSE(state.stampCategory.has_value());
    EXPECT_FALSE(state.smartRedactBusy || state.simplifyAutoBusy || state.calloutAdvancedExpanded);
    EXPECT_FALSE(state.calloutSlider.isDragging());
    int announced = 0;
    QObject::connect(&state, &ToolOptionsState::diyChanged, [&] { ++announced; });
    state.setMosaicDIYBlockSize(12);
    // Setting 12 a second time is silent, so three calls give two signals.
    state.setMosaicDIYBlockSize(12);
    state.setCutOutDIYEdgeStyle(CutOutEdgeStyle::torn);
    EXPECT_EQ(announced, 2);
}

} // namespace
} // namespace vesk
