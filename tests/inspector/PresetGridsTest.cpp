/*
 * Checks the preset tiles of the tools: which tiles count as selected for the current tool style,
 * and what a click on one writes. presetGridCells turns the style in the model into cells, each
 * with a face to draw, a selected flag and an action; the flag is fixed when the cells are built,
 * so the tests build them again after a change. An action writes the tool style, and a highlighter
 * tile also recolours a selected highlighter in one undo step. The grids have four colours to a
 * row, so cell 9 is row 2, colour 1.
 */
#include "InspectorFixtures.h"

#include "editor/ToolStylePresets.h"
#include "inspector/PresetGrids.h"
#include "inspector/tiles/TilePalette.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::addSelected;
using test::blankModel;
using test::kBlue;
using test::kRed;

// Gives the indexes in ascending order. It returns a list because no tile or several tiles may
// match the style.
std::vector<int> selectedCells(EditorVM& vm, ToolKind tool) {
    std::vector<int> selected;
    const std::vector<PresetCell> cells = presetGridCells(vm, tool);
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].selected)
            selected.push_back(int(i));
    return selected;
}


TEST(PresetGrids, SelectionFollowsTheToolStyleWithinTolerances) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    s.setStrokeColor(kBlue);
    struct Case {
        ToolKind tool;
        double value; // width, or font size for text
        std::vector<int> selected;
    };
    // A difference must stay below one half: 6.49 is 0.49 from the tile's 6 and matches, 6.5 is
    // exactly 0.5 away and does not. The font size likewise stops matching between 24.4 and 24.5.
    const Case cases[] = {
        {ToolKind::pen, 6.49, {9}}, // blue, row 2 (width 6)
        {ToolKind::pen, 6.5, {}},
        {ToolKind::pen, 4, {}},
        {ToolKind::text, 24.4, {9}},
        {ToolKind::text, 24.5, {}},
    };
    for (const Case& c : cases) {
        // Text tiles go by the font size, so the text cases leave the stroke width at the last pen
        // value, 4.
        if (c.tool == ToolKind::text)
            s.setFontSize(c.value);
        else
            s.setStrokeWidth(c.value);
        EXPECT_EQ(selectedCells(*vm, c.tool), c.selected) << ToolKinds::toRaw(c.tool).toStdString() << " " << c.value;
    }
}

TEST(PresetGrids, HighlighterAlphaCanMarkTwoRowsButAnyOtherWidthMarksNone) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    const CodableColor yellow = ToolStylePresets::highlighterColors()[0];
    // 0.73 lies 0.08 from 0.65 and 0.09 from 0.82, close enough to both, so the yellow tiles of
    // rows 1 and 2 are marked together.
    s.setStrokeColor(yellow.withAlpha(0.73));
    s.setStrokeWidth(8);
    EXPECT_EQ(selectedCells(*vm, ToolKind::highlighter), (std::vector<int>{4, 8})) << "opacity 0.65 and 0.82";
    // Half a unit from the tiles' width of 8 is already too far, however well the colour fits.
    s.setStrokeWidth(8.5);
    EXPECT_TRUE(selectedCells(*vm, ToolKind::highlighter).empty());
}

TEST(PresetGrids, ShapeTilesIgnoreTheKindButNotAFill) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    s.setStrokeColor(kRed);
    s.setStrokeWidth(3);
    s.setShapeLineStyle(ArrowLineStyle::solid);
    for (ToolKind kind : {ToolKind::rect, ToolKind::ellipse, ToolKind::polygon}) {
        const std::vector<PresetCell> cells = presetGridCells(*vm, kind);
        // Stops here on a wrong size, since cell 12 is indexed below.
        ASSERT_EQ(cells.size(), 16u);
        for (const PresetCell& cell : cells)
            EXPECT_EQ(std::get<ShapeTileFace>(cell.face).kind, kind);
        // Red is colour 0 and a solid line of width 3 is row 1, which makes cell 4 for each of the
        // three kinds.
        EXPECT_EQ(selectedCells(*vm, kind), std::vector<int>{4});
        EXPECT_TRUE(std::get<ShapeTileFace>(cells[12].face).dashed);
    }
    s.setShapeFillColor(CodableColor{0, 1, 0, 1});
    EXPECT_TRUE(selectedCells(*vm, ToolKind::rect).empty());
    // The fill is removed first, so that the gradient alone has to deselect the tile.
    s.setShapeFillColor(std::nullopt);
    s.setShapeGradient(GradientFill::defaultGradient());
    EXPECT_TRUE(selectedCells(*vm, ToolKind::rect).empty());

    // The preset has no fill, so a click must clear the gradient as well; otherwise the clicked
    // tile would not show as selected.
    presetGridCells(*vm, ToolKind::rect)[4].action();
    EXPECT_FALSE(s.shapeFillColor().has_value());
    EXPECT_FALSE(s.shapeGradient().has_value());
    EXPECT_EQ(selectedCells(*vm, ToolKind::rect), std::vector<int>{4});
}

TEST(PresetGrids, ArrowPresetWritesExactlyItsFourProperties) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    // Shadow, opacity and start size are not part of the preset. They get values of their own here
    // so that the checks after the click can tell whether it left them alone.
    s.setArrowShadow(ShadowStyle::none);
    s.setArrowOpacity(0.5);
    s.setArrowStartSize(1.5);
    int writes = 0;
    QObject::connect(&s, &ToolStyleState::strokeColorChanged, [&] { ++writes; });
    QObject::connect(&s, &ToolStyleState::arrowHeadStyleChanged, [&] { ++writes; });
    QObject::connect(&s, &ToolStyleState::arrowLineStyleChanged, [&] { ++writes; });
    QObject::connect(&s, &ToolStyleState::strokeWidthChanged, [&] { ++writes; });
    const ToolStyleSnapshot before = s.toolStyle(ToolKind::arrow);

    presetGridCells(*vm, ToolKind::arrow)[9].action(); // blue, row 2
    EXPECT_EQ(writes, 4);
    EXPECT_EQ(s.strokeColor(), kBlue);
    EXPECT_EQ(s.arrowHeadStyle(), ArrowHeadStyle::start);
    EXPECT_EQ(s.arrowLineStyle(), ArrowLineStyle::dashed);
    EXPECT_EQ(s.strokeWidth(), 8);
    EXPECT_EQ(s.arrowShadow(), ShadowStyle::none);
    EXPECT_EQ(s.arrowOpacity(), 0.5);
    EXPECT_EQ(s.arrowStartSize(), 1.5);
    // With no layer selected the click changes only the tool style, and that is not an undo step.
    EXPECT_TRUE(vm->undoStack().empty());
    // Shadow and opacity keep the style off the built-in list: the DIY tile takes over.
    EXPECT_TRUE(selectedCells(*vm, ToolKind::arrow).empty());
    EXPECT_TRUE(arrowDIYCell(*vm).has_value());
    (void)before;
}

TEST(PresetGrids, ArrowDIYTileShowsTheUsersOwnStyleAndClickingItChangesNothing) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    presetGridCells(*vm, ToolKind::arrow)[1].action(); // blue, row 0
    EXPECT_EQ(selectedCells(*vm, ToolKind::arrow), std::vector<int>{1});
    // The DIY tile exists only while no built-in tile matches.
    EXPECT_FALSE(arrowDIYCell(*vm).has_value());

    // Width 9 fits no built-in arrow, so the style now counts as the user's own.
    s.setStrokeWidth(9);
    EXPECT_TRUE(selectedCells(*vm, ToolKind::arrow).empty());
    const std::optional<PresetCell> diy = arrowDIYCell(*vm);
    ASSERT_TRUE(diy.has_value());
    EXPECT_TRUE(diy->selected);
    const auto& face = std::get<ArrowTileFace>(diy->face);
    EXPECT_TRUE(face.isDIY);
    EXPECT_EQ(face.strokeWidth, 9);
    const ToolStyleSnapshot before = s.toolStyle(ToolKind::arrow);
    // The tile stands for the style already in use, so the whole snapshot must compare equal after
    // the click.
    diy->action();
    EXPECT_EQ(s.toolStyle(ToolKind::arrow), before);
}

TEST(PresetGrids, HighlighterTileRecoloursTheSelectedHighlighterOnceAndNothingElse) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::highlighter);
    const LayerPtr marker = test::highlighterLayer({0.2, 0.2, 0.2, 0.5});
    addSelected(*vm, marker);
    // These cells are kept for both clicks, the second of which comes after the first has replaced
    // the selected layer.
    const std::vector<PresetCell> cells = presetGridCells(*vm, ToolKind::highlighter);

    cells[5].action(); // green at 0.65
    ASSERT_EQ(vm->undoStack().size(), 1u);
    const auto recoloured = std::dynamic_pointer_cast<const HighlighterLayer>(vm->selectedLayer());
    ASSERT_TRUE(recoloured);
    // A recolour puts a new layer in place of the old one; the selection and the layer list must
    // both point to it.
    EXPECT_NE(recoloured, marker);
    EXPECT_EQ(vm->layers().front(), recoloured);
    EXPECT_EQ(recoloured->fields().color, ToolStylePresets::highlighterColors()[1].withAlpha(0.65));
    // Corner radius and opacity are the marker's own and must survive the change of colour. The
    // preset's width of 8 goes to the tool.
    EXPECT_EQ(recoloured->fields().cornerRadius, std::optional<double>(5));
    EXPECT_EQ(recoloured->opacity(), 0.8);
    EXPECT_EQ(vm->styles()->strokeWidth(), 8);
    cells[5].action();
    EXPECT_EQ(vm->undoStack().size(), 1u) << "the same colour again is no step";

    vm->undo();
    EXPECT_EQ(std::dynamic_pointer_cast<const HighlighterLayer>(vm->layers().front())->fields().color,
              (CodableColor{0.2, 0.2, 0.2, 0.5}));

    auto other = blankModel();
    const LayerPtr rect = test::rectLayer();
    addSelected(*other, rect);
    presetGridCells(*other, ToolKind::highlighter)[0].action();
    EXPECT_TRUE(other->undoStack().empty());
    // The same pointer proves that a selected layer of another type was not even rebuilt, while
    // the tool still takes the tile's colour.
    EXPECT_EQ(other->layers().front(), rect);
    EXPECT_EQ(other->styles()->strokeColor(), ToolStylePresets::highlighterColors()[0].withAlpha(0.45));
}

// Comparisons with NaN are false, so a match must be proved by a difference within the tolerance;
// asking whether the difference is too large would let NaN through.
TEST(PresetGrids, ADamagedStyleColourSelectsNoTile) {
    auto vm = blankModel();
    vm->styles()->setStrokeColor({std::nan(""), 0.56, 0.96, 1});
    // Width 3 fits a shape tile, as the shape test shows, so there the colour alone has to prevent
    // the match.
    vm->styles()->setStrokeWidth(3);
    for (ToolKind tool : {ToolKind::arrow, ToolKind::line, ToolKind::rect, ToolKind::pen, ToolKind::text,
                          ToolKind::highlighter})
        EXPECT_TRUE(selectedCells(*vm, tool).empty()) << ToolKinds::toRaw(tool).toStdString();
    // Blur has no presets, and its grid is empty whatever the style.
    EXPECT_TRUE(presetGridCells(*vm, ToolKind::blur).empty());
}

} // namespace
} // namespace vesk
