// The cut-out panel over a real editor model: tiles clicked, fields typed, and the image
// the straight cut leaves behind read pixel by pixel.
#include "InspectorFixtures.h"

#include "inspector/CutOutPanelModel.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/panels/CutOutPanel.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/view/PresetTileButton.h"
#include "layers/CutOutLayer.h"
#include "support/CountingBeeper.h"

#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

using O = CutOutOrientation;
using S = CutOutEdgeStyle;

// Every pixel tells where it came from: row in red (and the high bits in blue), column in
// green, so a joined image shows exactly which rows or columns went.
QImage coordinateImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(y & 255, x & 255, ((y >> 8) << 4) | (x >> 8)));
    return image;
}

LayerPtr cutOut(QRectF rect, O orientation, S style, double density = 2.1, double depth = 1) {
    return CutOutLayer::make({rect, orientation, style, density, depth, std::nullopt});
}

void typeText(NumericSliderRow* row, const QString& text) {
    row->field()->setFocus();
    row->field()->setText(text);
    row->field()->setModified(true);
    emit row->field()->editingFinished();
}

std::vector<int> selectedTiles(const CutOutPanel& panel) {
    std::vector<int> marked;
    for (int i = 0; i < 8; ++i)
        if (panel.presetTile(i)->cell().selected)
            marked.push_back(i);
    if (!panel.customTile()->isHidden() && panel.customTile()->cell().selected)
        marked.push_back(8);
    return marked;
}

struct CutOutPanelFixture : testing::Test {
    std::unique_ptr<EditorVM> vm = std::make_unique<EditorVM>(coordinateImage(800, 600));
    ToolOptionsState state;
    test::CountingBeeper beeper;
    CutOutPanel panel{*vm, state, beeper};

    void publish() { panel.refresh(); }
    void click(PresetTileButton* tile) {
        tile->click();
        publish();
    }
};

TEST_F(CutOutPanelFixture, PresetsCustomTileAndCustomizeFollowTheToolStyle) {
    // A fresh editor: horizontal Line, nothing of one's own, nothing to customise.
    EXPECT_EQ(selectedTiles(panel), std::vector<int>{0});
    EXPECT_TRUE(panel.customTile()->isHidden());
    EXPECT_FALSE(panel.customRow()->isHidden());
    EXPECT_TRUE(panel.customizeBlock()->isHidden());

    click(panel.presetTile(6));
    const ToolStyleState* s = vm->styles();
    EXPECT_EQ(s->cutOutOrientation(), O::vertical);
    EXPECT_EQ(s->cutOutEdgeStyle(), S::zigzag);
    EXPECT_DOUBLE_EQ(s->cutOutEdgeDensity(), 2.1);
    EXPECT_DOUBLE_EQ(s->cutOutEdgeDepth(), 1.0);
    EXPECT_EQ(selectedTiles(panel), std::vector<int>{6});
    EXPECT_FALSE(panel.customizeBlock()->isHidden());
    EXPECT_EQ(panel.densityRow()->field()->text(), "2.1");
    EXPECT_EQ(panel.depthRow()->field()->text(), "1.0");

    // The slider one step at a time, up to 2.5: the custom tile is the only one marked.
    for (int i = 0; i < 4; ++i)
        panel.densityRow()->slider()->setValue(panel.densityRow()->slider()->value() + 1);
    publish();
    ASSERT_FALSE(panel.customTile()->isHidden());
    const auto& face = std::get<CutOutTileFace>(panel.customTile()->cell().face);
    EXPECT_EQ(face.orientation, O::vertical);
    EXPECT_EQ(face.edgeStyle, S::zigzag);
    EXPECT_NEAR(face.density, 2.5, 1e-9);
    EXPECT_DOUBLE_EQ(face.depth, 1.0);
    EXPECT_TRUE(face.isDIY);
    EXPECT_EQ(selectedTiles(panel), std::vector<int>{8});

    typeText(panel.densityRow(), "5");
    EXPECT_DOUBLE_EQ(s->cutOutEdgeDensity(), 3.0);
    typeText(panel.densityRow(), "1,23");
    EXPECT_NEAR(s->cutOutEdgeDensity(), 1.2, 1e-9);
    typeText(panel.depthRow(), "0");
    EXPECT_DOUBLE_EQ(s->cutOutEdgeDepth(), 0.5);
    EXPECT_NEAR(cutOutCustomPreset(state)->density, 1.2, 1e-9);

    // A straight preset without a selection hides the block and keeps the custom tile.
    click(panel.presetTile(0));
    EXPECT_TRUE(panel.customizeBlock()->isHidden());
    EXPECT_FALSE(panel.customTile()->isHidden());
    EXPECT_TRUE(vm->undoStack().empty());
    EXPECT_EQ(beeper.count, 0);
}

TEST(CutOutPanel, StraightPresetCutsTheSelectedBandOutOfThePicture) {
    const QImage before = coordinateImage(800, 600);
    struct Case {
        int preset;
        QSize size;
    };
    for (const Case& c : {Case{0, {800, 560}}, Case{4, {760, 600}}}) {
        SCOPED_TRACE(c.preset);
        EditorVM vm(before);
        ToolOptionsState state;
        test::CountingBeeper beeper;
        CutOutPanel panel(vm, state, beeper);
        test::addSelected(vm, cutOut({0, 100, 800, 40}, O::horizontal, S::torn));
        panel.refresh();
        panel.presetTile(c.preset)->click();
        const QImage after = vm.baseImage();
        ASSERT_EQ(after.size(), c.size);
        EXPECT_TRUE(vm.layers().empty());
        EXPECT_EQ(vm.selectedLayer(), nullptr);
        EXPECT_EQ(vm.undoStack().size(), 1u);
        EXPECT_EQ(vm.canvasRect(), QRectF(QPointF(0, 0), QSizeF(c.size)));
        if (c.preset == 0) {
            // The rows above the band stay; row 100 is now what was row 140.
            EXPECT_EQ(after.pixel(300, 99), before.pixel(300, 99));
            EXPECT_EQ(after.pixel(300, 100), before.pixel(300, 140));
            EXPECT_EQ(after.pixel(300, 559), before.pixel(300, 599));
        } else {
            // Columns 380…419 went; the torn layer's own band was flattened in first, so
            // compare away from it.
            EXPECT_EQ(after.pixel(379, 50), before.pixel(379, 50));
            EXPECT_EQ(after.pixel(380, 50), before.pixel(420, 50));
            EXPECT_EQ(after.pixel(759, 300), before.pixel(799, 300));
        }
        EXPECT_EQ(beeper.count, 0);
        vm.undo();
        EXPECT_EQ(vm.baseImage().size(), QSize(800, 600));
        EXPECT_EQ(vm.layers().size(), 1u);
    }
}

TEST(CutOutBand, ThinLayersGetSixUnitsAndTheCanvasBoundsTheBand) {
    const QRectF canvas(0, 0, 800, 600);
    struct Case {
        QRectF layer;
        O layerOrientation;
        O cut;
        QRectF band;
    };
    const Case cases[] = {
        {{0, 100, 800, 40}, O::horizontal, O::horizontal, {0, 100, 800, 40}},
        {{0, 100, 800, 40}, O::horizontal, O::vertical, {380, 0, 40, 600}},
        // 3 thick: 6 centred on it.
        {{0, 100, 800, 3}, O::horizontal, O::horizontal, {0, 98.5, 800, 6}},
        // Zero thick, drawn backwards: standardised first, still 6.
        {{800, 200, -800, 0}, O::horizontal, O::horizontal, {0, 197, 800, 6}},
        // A vertical band's thickness is its width, whichever way the cut goes.
        {{300, 0, 20, 600}, O::vertical, O::horizontal, {0, 290, 800, 20}},
        // Thicker than the canvas: as thick as the canvas, centred on the layer, clipped.
        {{0, -100, 800, 900}, O::horizontal, O::horizontal, {0, 50, 800, 550}},
        // Partly off the canvas: clipped.
        {{0, 590, 800, 40}, O::horizontal, O::horizontal, {0, 590, 800, 10}},
    };
    for (const Case& c : cases) {
        const auto layer = std::static_pointer_cast<const CutOutLayer>(cutOut(c.layer, c.layerOrientation, S::torn));
        const QRectF band = straightCutBand(*layer, c.cut, canvas);
        EXPECT_NEAR(band.x(), c.band.x(), 1e-9) << c.band.x() << "," << c.band.y();
        EXPECT_NEAR(band.y(), c.band.y(), 1e-9);
        EXPECT_NEAR(band.width(), c.band.width(), 1e-9);
        EXPECT_NEAR(band.height(), c.band.height(), 1e-9);
    }
}

TEST_F(CutOutPanelFixture, ThreeUnitCutOutRemovesSixRows) {
    // Centred on 102: the 6-unit band covers rows 99…104 exactly.
    test::addSelected(*vm, cutOut({0, 100.5, 800, 3}, O::horizontal, S::torn));
    click(panel.presetTile(0));
    ASSERT_EQ(vm->baseImage().size(), QSize(800, 594));
    EXPECT_EQ(beeper.count, 0);
}

TEST_F(CutOutPanelFixture, PatternedChoicesRestyleTheSelectedCutOutOnlyWhenSomethingDiffers) {
    test::addSelected(*vm, cutOut({0, 100, 800, 40}, O::horizontal, S::zigzag));
    publish();
    EXPECT_EQ(selectedTiles(panel), std::vector<int>{2});
    click(panel.presetTile(2));
    EXPECT_TRUE(vm->undoStack().empty());

    // The custom combination, then the custom tile on a wave cut-out: one step.
    state.setCutOutDIYOrientation(O::vertical);
    state.setCutOutDIYEdgeStyle(S::torn);
    state.setCutOutDIYDensity(2.8);
    state.setCutOutDIYDepth(1.5);
    vm->setSelectedLayer(nullptr);
    vm->setLayers({});
    test::addSelected(*vm, cutOut({0, 100, 800, 40}, O::horizontal, S::wave));
    publish();
    click(panel.customTile());
    ASSERT_EQ(vm->undoStack().size(), 1u);
    const auto* layer = dynamic_cast<const CutOutLayer*>(vm->selectedLayer().get());
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->fields().orientation, O::vertical);
    EXPECT_EQ(layer->fields().edgeStyle, S::torn);
    EXPECT_DOUBLE_EQ(layer->fields().density, 2.8);
    EXPECT_DOUBLE_EQ(layer->fields().depth, 1.5);
    EXPECT_EQ(selectedTiles(panel), std::vector<int>{8});

    // Density typed on the selected layer: the layer takes it as one more step.
    typeText(panel.densityRow(), "1");
    EXPECT_EQ(vm->undoStack().size(), 2u);
    layer = dynamic_cast<const CutOutLayer*>(vm->selectedLayer().get());
    EXPECT_DOUBLE_EQ(layer->fields().density, 1.0);
    EXPECT_EQ(beeper.count, 0);
}

TEST(CutOutPanel, ARefusedCutBeepsOnceAndChangesNothingButTheToolStyle) {
    // Entirely below the canvas, so nothing of the band is on the picture; and one whose
    // band, clipped to the canvas, is 3 rows thin, which the editor itself refuses.
    for (const QRectF rect : {QRectF(0, 700, 800, 40), QRectF(0, 597, 800, 6)}) {
        SCOPED_TRACE(rect.y());
        EditorVM vm(coordinateImage(800, 600));
        ToolOptionsState state;
        test::CountingBeeper beeper;
        CutOutPanel panel(vm, state, beeper);
        vm.styles()->setCutOutOrientation(O::vertical);
        vm.styles()->setCutOutEdgeStyle(S::wave);
        const LayerPtr other = test::rectLayer();
        vm.appendLayerWithoutUndo(other);
        const LayerPtr layer = cutOut(rect, O::horizontal, S::torn);
        test::addSelected(vm, layer);
        const QUuid identity = vm.baseIdentity();
        panel.presetTile(0)->click();
        EXPECT_EQ(beeper.count, 1);
        EXPECT_EQ(vm.baseIdentity(), identity);
        EXPECT_EQ(vm.baseImage().size(), QSize(800, 600));
        EXPECT_TRUE(vm.undoStack().empty());
        EXPECT_EQ(vm.layers(), (LayerList{other, layer}));
        EXPECT_EQ(vm.selectedLayer(), layer);
        // The tool style written first stays.
        EXPECT_EQ(vm.styles()->cutOutOrientation(), O::horizontal);
        EXPECT_EQ(vm.styles()->cutOutEdgeStyle(), S::straight);
    }
}

TEST_F(CutOutPanelFixture, DamagedValuesShowTheLowerBoundAndAreNotWrittenBack) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LayerPtr layer = cutOut({0, 100, 800, 40}, O::horizontal, S::wave, nan, std::numeric_limits<double>::infinity());
    test::addSelected(*vm, layer);
    publish();
    EXPECT_FALSE(panel.customizeBlock()->isHidden());
    EXPECT_EQ(panel.densityRow()->field()->text(), "0.5");
    EXPECT_EQ(panel.depthRow()->field()->text(), "0.5");
    EXPECT_TRUE(selectedTiles(panel).empty());
    EXPECT_EQ(vm->selectedLayer(), layer);
    EXPECT_TRUE(vm->undoStack().empty());
}

} // namespace
} // namespace vesk
