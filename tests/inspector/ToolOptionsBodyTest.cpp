/*
 * Builds the options body and its rows over a blank model without an X server's input: buttons are
 * clicked by call, and text is set followed by a hand-sent editingFinished. Results are read from
 * both sides, the model's styles, layers and undo stack and the widgets' marks, texts and hidden
 * flags. Changes made directly on the model must show up in the body as well, which checks the
 * path from the model back to the widgets. The numeric and colour rows are also tested on their
 * own, outside a body.
 */
#include "InspectorFixtures.h"

#include "inspector/panels/EraserPanel.h"
#include "inspector/panels/SelectionPanel.h"
#include "layers/FillLayer.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/ShapeFillRows.h"
#include "inspector/rows/StrokeColorRow.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/panels/ToolTilePanels.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/ToolOptionsBody.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::addSelected;
using test::blankModel;

// The widgets of the body that are showing, ignoring the body's own empty slots.
bool showsAnythingBesidesTheHeader(const ToolOptionsBody& body) {
    // Most tests never show the body, and isVisible would then be false for each child. isHidden
    // reports whether the child itself was hidden, which works without a window.
    return !body.toolPanel()->isHidden() || !body.switcher()->isHidden() || !body.recentSlot()->isHidden() ||
           !body.styleSectionSlot()->isHidden();
}

TEST(ToolOptionsBody, EffectToolsWithoutPanelShowOnlyTheHeader) {
    auto vm = blankModel();
    for (ToolKind tool : {ToolKind::blur, ToolKind::chapter}) {
        vm->setCurrentTool(tool);
        // Each tool gets a new body, so the empty state comes from construction and not from a
        // switch.
        ToolOptionsBody body(*vm);
        EXPECT_EQ(body.headerName()->text(), ToolKinds::displayName(tool));
        EXPECT_FALSE(showsAnythingBesidesTheHeader(body)) << ToolKinds::toRaw(tool).toStdString();
    }
}

TEST(ToolOptionsBody, ShapeKindsShareOneGridWithTheKindHandedToEveryTile) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::rect);
    ToolOptionsBody body(*vm);
    for (ToolKind kind : {ToolKind::ellipse, ToolKind::polygon, ToolKind::rect}) {
        // The same body lives through the switches. The grid is asked for again after each one, so
        // the test does not rely on it being kept.
        vm->setCurrentTool(kind);
        ASSERT_NE(body.presetGrid(), nullptr);
        ASSERT_EQ(body.presetGrid()->tileCount(), 16);
        // std::get throws if a tile holds another kind of face, which fails the test too.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(std::get<ShapeTileFace>(body.presetGrid()->tile(i)->cell().face).kind, kind);
        EXPECT_FALSE(body.switcher()->isHidden());
        EXPECT_TRUE(body.shapeFamilyButton(kind)->isSelected());
    }
}

TEST(ToolOptionsBody, SwitcherChangesOnlyTheToolAndItsCurrentButtonNothing) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::rect);
    const LayerPtr rect = test::rectLayer();
    addSelected(*vm, rect);
    ToolOptionsBody body(*vm);
    int published = 0;
    QObject::connect(vm.get(), &EditorVM::changed, [&] { ++published; });

    // Clicking the button of the current tool must not even publish a change.
    body.shapeFamilyButton(ToolKind::rect)->click();
    EXPECT_EQ(published, 0);

    body.shapeFamilyButton(ToolKind::line)->click();
    EXPECT_EQ(vm->currentTool(), ToolKind::line);
    // The rectangle stays selected although the tool is now the line: switching neither converts
    // nor deselects it.
    EXPECT_EQ(vm->selectedLayer(), rect);
    EXPECT_EQ(vm->layers(), LayerList{rect});
    EXPECT_TRUE(vm->undoStack().empty());
    EXPECT_FALSE(body.switcher()->isHidden());
    EXPECT_TRUE(body.shapeFamilyButton(ToolKind::line)->isSelected());
    EXPECT_FALSE(body.shapeFamilyButton(ToolKind::rect)->isSelected());
    EXPECT_TRUE(std::holds_alternative<LineTileFace>(body.presetGrid()->tile(0)->cell().face));

    // The pen is not one of the shape family, so the switcher goes away.
    vm->setCurrentTool(ToolKind::pen);
    EXPECT_TRUE(body.switcher()->isHidden());
}

TEST(ToolOptionsBody, PublishedChangesUpdateTilesInPlace) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::arrow);
    ToolOptionsBody body(*vm);
    // The raw pointers are kept to show that later changes reuse the same widgets.
    PresetGridWidget* grid = body.presetGrid();
    PresetTileButton* blueDashed = grid->tile(9);

    blueDashed->click();
    EXPECT_EQ(body.presetGrid(), grid) << "a style write rebuilds nothing";
    EXPECT_EQ(grid->tile(9), blueDashed);
    EXPECT_TRUE(blueDashed->cell().selected);
    EXPECT_TRUE(body.arrowDIYRow()->isHidden());

    // The clicked tile stands for one exact set of values. Once the width is 9 it loses its mark,
    // and the DIY row appears with a tile that carries the 9.
    vm->styles()->setStrokeWidth(9);
    EXPECT_FALSE(blueDashed->cell().selected);
    EXPECT_FALSE(body.arrowDIYRow()->isHidden());
    EXPECT_EQ(std::get<ArrowTileFace>(body.arrowDIYTile()->cell().face).strokeWidth, 9);
    EXPECT_TRUE(body.arrowDIYTile()->cell().selected);
}

// The DIY tiles under the mosaic presets sit in the presets' columns: a short row keeps
// every column and gap of a full one.
TEST(ToolOptionsBody, MosaicDIYTilesLineUpWithThePresetColumns) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::mosaic);
    ToolOptionsBody body(*vm);
    // Each of the two DIY values, block size and blur radius, accounts for one tile in the second
    // grid.
    body.state().setMosaicDIYBlockSize(10);
    body.state().setMosaicDIYBlurRadius(30);
    body.refresh();
    body.resize(234, 600);
    body.show();
    // Layout requests are posted events and no event loop runs here. Delivering them now gives the
    // tiles their final places before they are measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ToolTilePanel* panel = body.tilePanel();
    ASSERT_TRUE(panel && panel->secondGrid());
    ASSERT_EQ(panel->secondGrid()->tileCount(), 2);
    for (int i = 0; i < 2; ++i) {
        // The two grids have their own coordinates, so both tiles are mapped to the body before
        // their edges are compared.
        const QRect preset(panel->grid()->tile(i)->mapTo(&body, QPoint()), panel->grid()->tile(i)->size());
        const QRect diy(panel->secondGrid()->tile(i)->mapTo(&body, QPoint()), panel->secondGrid()->tile(i)->size());
        EXPECT_EQ(diy.left(), preset.left()) << "column " << i;
        EXPECT_EQ(diy.width(), preset.width()) << "column " << i;
    }
}

TEST(ToolOptionsBody, CropHintWrapsInANarrowPane) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::crop);
    ToolOptionsBody body(*vm);
    body.resize(180, 400);
    body.show();
    ASSERT_NE(body.cropHint(), nullptr);
    EXPECT_TRUE(body.cropHint()->wordWrap());
    const int oneLine = body.cropHint()->fontMetrics().height();
    // At a width of 120 the text needs two lines or more, so a hint that did not wrap would be cut
    // off.
    EXPECT_GE(body.cropHint()->heightForWidth(120), 2 * oneLine);
}

TEST(ToolOptionsBody, FillPaletteEndsFullImageAndTransparentFillsAndPicksRegionDefaults) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    // Full image mode and the transparent fill are both states that the palette cannot show. The
    // alpha of 0.4 is there to be replaced by the pick further down.
    s.setFillMode(FillMode::fullImage);
    s.setFillRegionTransparent(true);
    s.setFillRegionAlpha(0.4);
    vm->setCurrentTool(ToolKind::fill);
    ToolOptionsBody body(*vm);
    PresetGridWidget* grid = body.fillPaletteGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->tileCount(), 8);
    // Building the body with the fill tool has already put both back, before any click.
    EXPECT_EQ(s.fillMode(), FillMode::region);
    EXPECT_FALSE(s.fillRegionTransparent());
    EXPECT_TRUE(grid->tile(2)->cell().selected) << "the initial fill colour is the third tile";

    grid->tile(3)->click();
    EXPECT_EQ(s.fillColor(), fillPalette()[3]);
    // Picking a colour also makes the region fill opaque again.
    EXPECT_DOUBLE_EQ(s.fillRegionAlpha(), 1.0);
    EXPECT_EQ(body.fillPaletteGrid()->tile(3), grid->tile(3));
    EXPECT_TRUE(grid->tile(3)->cell().selected);
    EXPECT_FALSE(grid->tile(2)->cell().selected);
}

TEST(ToolOptionsBody, SelectionPanelDeletesOnlyTheSelectedLayerOrShowsTheImageInfo) {
    auto vm = blankModel();
    const LayerPtr first = test::rectLayer({10, 10, 30, 30});
    const LayerPtr second = test::rectLayer({60, 60, 30, 30});
    vm->appendLayerWithoutUndo(first);
    vm->appendLayerWithoutUndo(second);
    vm->setCurrentTool(ToolKind::selection);
    ToolOptionsBody body(*vm);
    SelectionPanel* panel = body.selectionPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->deleteButton()->isHidden());
    EXPECT_FALSE(panel->imageInfo()->isHidden()) << "nothing selected: the image's information";

    // Both layers are in the multi-selection, but just the first is the selected layer, so the
    // delete button has two candidates to tell apart.
    vm->setMultiSelection(LayerIdSet{first.get(), second.get()});
    vm->setSelectedLayer(first);
    EXPECT_FALSE(panel->deleteButton()->isHidden());
    EXPECT_TRUE(panel->imageInfo()->isHidden());

    panel->deleteButton()->click();
    EXPECT_EQ(vm->layers(), LayerList{second});
    EXPECT_EQ(vm->selectedLayer(), nullptr);
    EXPECT_TRUE(panel->deleteButton()->isHidden());
    // The test leaves open whether the multi-selection survives the delete; it requires that the
    // image information shows exactly when that selection is empty.
    EXPECT_EQ(panel->imageInfo()->isHidden(), !vm->multiSelection().empty());

    vm->undo();
    // Undo puts the layer back in its old place below the second one, not at the end.
    EXPECT_EQ(vm->layers(), (LayerList{first, second}));
}

// The range is 1 to 30 in steps of 0.5, with values shown to one decimal.
NumericRowSpec widthSpec() { return {"Width", 72, 1, 30, 0.5, 1, 1, "pt", {}}; }

TEST(NumericSliderRow, FieldCommitsThroughTheRuleAndShowsTheStoredValue) {
    double value = 3;
    NumericSliderRow row(widthSpec(), [&] { return value; }, [&](double v) { value = v; });
    EXPECT_EQ(row.field()->text(), "3.0");
    // The slider counts steps from the minimum: (3 - 1) / 0.5 = 4.
    EXPECT_EQ(row.slider()->value(), 4);
    struct Case {
        const char* typed;
        double stored;
        const char* shown;
    };
    // The cases share one value and run in order. The comma is read as a decimal point, 45 is held
    // at the maximum of 30, and "abc" leaves that 30 alone and puts its text back in the field.
    for (const Case& c : {Case{"12,5", 12.5, "12.5"}, Case{" 45 ", 30, "30.0"}, Case{"abc", 30, "30.0"}}) {
        row.field()->setText(c.typed);
        // setText does not send editingFinished, so the test sends it to stand for Return or a
        // lost focus.
        emit row.field()->editingFinished();
        EXPECT_EQ(value, c.stored) << c.typed;
        EXPECT_EQ(row.field()->text(), c.shown) << c.typed;
    }
    EXPECT_EQ(row.unitLabel()->width(), 18);
}

TEST(NumericSliderRow, AValueOutsideTheRangeShowsUnchangedAndIsNeverWrittenBack) {
    double value = 30;
    int writes = 0;
    NumericSliderRow row({"Border", 48, 0.5, 20, 0.5, 1, 1, "pt", {}}, [&] { return value; },
                         [&](double v) { value = v; ++writes; });
    EXPECT_EQ(row.field()->text(), "30.0");
    // The field shows 30.0 as it is, while the slider can go no further than the index for 20.
    EXPECT_EQ(row.slider()->value(), row.slider()->maximum());
    value = std::nan("");
    row.refresh();
    EXPECT_EQ(row.field()->text(), "0.5");
    // Moving the slider during construction and refresh must not count as a user's change, or
    // merely showing the row would alter the model.
    EXPECT_EQ(writes, 0);
    // Index 3 stands for 0.5 + 3 × 0.5 = 2.
    row.slider()->setValue(3);
    EXPECT_EQ(value, 2);
}

TEST(OptionalNumericRow, StepCornerAndPanelRowsSeedTheirFirstValue) {
    auto vm = blankModel();
    ToolStyleState& s = *vm->styles();
    // The row comes back without a parent, so the test owns it.
    std::unique_ptr<OptionalNumericRow> corner(stepCornerRow(*vm));
    EXPECT_FALSE(corner->autoLabel()->isHidden());
    EXPECT_EQ(corner->toggle()->toolTip(), "Override corner radius");

    struct Case {
        double stepRadius;
        double stored;
    };
    // A step radius of 20 seeds 6, which is 0.3 of it. For 5 that share would be 1.5, and 2 is
    // stored instead.
    for (const Case& c : {Case{20, 6}, Case{5, 2}}) {
        s.setStepRadius(c.stepRadius);
        corner->toggle()->setChecked(true);
        ASSERT_TRUE(s.stepCornerRadius().has_value());
        EXPECT_DOUBLE_EQ(*s.stepCornerRadius(), c.stored);
        EXPECT_TRUE(corner->autoLabel()->isHidden());
        // Switching off clears the stored value, so the next case is seeded anew from its own step
        // radius.
        corner->toggle()->setChecked(false);
        EXPECT_FALSE(s.stepCornerRadius().has_value());
        EXPECT_FALSE(corner->autoLabel()->isHidden());
    }

    std::unique_ptr<OptionalNumericRow> panel(panelOptionalRow(
        "Corner", 0, 40,
        {[&] { return s.highlighterCornerRadius(); }, [&](std::optional<double> v) { s.setHighlighterCornerRadius(v); },
         {}, 0}));
    EXPECT_TRUE(panel->numericRow()->isHidden());
    panel->toggle()->setChecked(true);
    // The setting had no value before, so switching on stores a first one, 12, and reveals the
    // number row.
    EXPECT_EQ(s.highlighterCornerRadius(), std::optional<double>(12));
    EXPECT_FALSE(panel->numericRow()->isHidden());
}

TEST(ColorRows, SwatchesMarkAndWriteTheModel) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::highlighter);
    vm->styles()->setStrokeColor({1, 1, 0, 0.35});
    StrokeColorRow colors(*vm);
    colors.swatch(1)->click();
    // With the highlighter tool the row keeps the alpha of 0.35, as the palette function does.
    EXPECT_EQ(vm->styles()->strokeColor(), quickColorPalette()[1].withAlpha(0.35));
    EXPECT_TRUE(colors.swatch(1)->isMarked());
    EXPECT_FALSE(colors.swatch(0)->isMarked());

    ShapeFillRows fill(*vm);
    EXPECT_TRUE(fill.noFillButton()->isMarked());
    EXPECT_TRUE(fill.gradientRow()->isHidden());
    fill.swatch(1)->click();
    // The gradient takes the place of the colour just picked, so that swatch loses its mark.
    fill.gradientButton()->click();
    EXPECT_TRUE(fill.gradientButton()->isMarked());
    EXPECT_FALSE(fill.swatch(1)->isMarked());
    EXPECT_FALSE(fill.gradientRow()->isHidden());
    EXPECT_EQ(fill.angleRow()->field()->text(), "90");
    fill.angleRow()->field()->setText("45");
    emit fill.angleRow()->field()->editingFinished();
    // The field works in degrees while the style stores radians.
    EXPECT_NEAR(vm->styles()->shapeGradient()->angle, M_PI / 4, 1e-12);
    // Picking a plain colour ends the gradient, and its row goes with it.
    fill.swatch(0)->click();
    EXPECT_TRUE(fill.gradientRow()->isHidden());
}

} // namespace
} // namespace vesk
