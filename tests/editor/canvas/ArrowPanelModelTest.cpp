/*
 * Drives ArrowPanelModel through an EditorVM, without a window, and checks what edits leave on the
 * arrow layer, in the tool styles and on the undo stack. The fixture makes one arrow the panel's
 * target, and the tests read the layer back from the view model. The plain tests need no document:
 * they cover colour matching, head labels and placement beside an anchor.
 */
#include "EditorFixtures.h"

#include "editor/ToolStyleState.h"
#include "editor/canvas/hosts/ArrowPanelModel.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

// The panel is built on vm, so vm has to be declared first. SetUp gives the arrow swatch 0 and
// width 10, the values the undo checks expect back.
struct PanelFixture : testing::Test {
    EditorVM vm{filledImage(400, 300)};
    ArrowPanelModel panel{vm};
    std::shared_ptr<const ArrowLayer> target;

    void SetUp() override {
        target = arrow({20, 20}, {200, 100}, 10)->withColor(ArrowPanelModel::swatchColors()[0]);
        vm.addLayer(target);
        vm.setPanelTargetArrow(target);
    }
    // Looks the layer up on each call, so it shows the arrow after an edit or undo. The cast is
    // unchecked and relies on the arrow being the last layer.
    const ArrowLayer& current() const { return static_cast<const ArrowLayer&>(*vm.layers().back()); }
};

} // namespace

TEST(ArrowPanelModel, ColoursMatchWithinFiveHundredthsOfRGB) {
    const CodableColor red = ArrowPanelModel::swatchColors()[0];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        CodableColor colour;
        bool matches;
    };
    // Being 0.049 off in all three channels still matches, while 0.05 off in one does not. NaN
    // must fail too: comparisons with it are false, so a check for "too far" would let it through.
    const Case cases[] = {
        {red, true},
        {{0.93 + 0.049, 0.27 - 0.049, 0.27 + 0.049, 0.2}, true}, // alpha does not count
        {{0.93 + 0.05, 0.27, 0.27, 1}, false},
        {{0.93, 0.27 - 0.06, 0.27, 1}, false},
        {{nan, 0.27, 0.27, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrowPanelModel::colorsMatch(c.colour, red), c.matches) << c.colour.r << " " << c.colour.g;
}

TEST(ArrowPanelModel, HeadStyleLabels) {
    EXPECT_EQ(ArrowPanelModel::headStyleLabel(ArrowHeadStyle::none), QStringLiteral("\u2014 \u2014"));
    EXPECT_EQ(ArrowPanelModel::headStyleLabel(ArrowHeadStyle::start), QStringLiteral("\u2190 \u2014"));
    EXPECT_EQ(ArrowPanelModel::headStyleLabel(ArrowHeadStyle::end), QStringLiteral("\u2014 \u2192"));
    EXPECT_EQ(ArrowPanelModel::headStyleLabel(ArrowHeadStyle::both), QStringLiteral("\u2190 \u2192"));
}

TEST_F(PanelFixture, BlueSwatchRecoloursWithOneUndoStep) {
    const std::size_t steps = vm.undoStack().size();
    EXPECT_TRUE(panel.swatchSelected(0)); // the arrow is red
    panel.selectColor(1);
    EXPECT_EQ(current().fields().color, ArrowPanelModel::swatchColors()[1]);
    EXPECT_EQ(vm.styles()->strokeColor(), ArrowPanelModel::swatchColors()[1]);
    EXPECT_TRUE(panel.swatchSelected(1));
    EXPECT_FALSE(panel.swatchSelected(0));
    EXPECT_EQ(vm.undoStack().size(), steps + 1);
    vm.undo();
    EXPECT_EQ(current().fields().color, ArrowPanelModel::swatchColors()[0]);
}

TEST_F(PanelFixture, StylesAndTheirSelectedCells) {
    panel.applyLineStyle(ArrowLineStyle::dotted);
    panel.applyHeadStyle(ArrowHeadStyle::end);
    EXPECT_EQ(current().fields().lineStyle, ArrowLineStyle::dotted);
    EXPECT_TRUE(panel.lineStyleSelected(ArrowLineStyle::dotted));
    EXPECT_FALSE(panel.lineStyleSelected(ArrowLineStyle::solid));
    EXPECT_TRUE(panel.headStyleSelected(ArrowHeadStyle::end));
    EXPECT_EQ(vm.styles()->arrowLineStyle(), ArrowLineStyle::dotted);
    EXPECT_EQ(vm.styles()->arrowHeadStyle(), ArrowHeadStyle::end);
}

// A drag of the slider, and a press and release without a move, each leave one step.
TEST_F(PanelFixture, SliderDragIsOneUndoStep) {
    const std::size_t steps = vm.undoStack().size();
    panel.strokeWidthEditingChanged(true);
    for (double width = 10; width <= 25; width += 1.5)
        panel.setStrokeWidth(width);
    panel.setStrokeWidth(25);
    panel.strokeWidthEditingChanged(false);
    EXPECT_EQ(current().fields().strokeWidth, 25);
    EXPECT_EQ(panel.strokeWidthValue(), 25);
    EXPECT_EQ(vm.undoStack().size(), steps + 1);
    panel.strokeWidthEditingChanged(true);
    panel.strokeWidthEditingChanged(false);
    EXPECT_EQ(vm.undoStack().size(), steps + 2);
    // The first undo takes back the press without a move, at width 25; the second takes back the
    // whole drag, to 10.
    vm.undo();
    vm.undo();
    EXPECT_EQ(current().fields().strokeWidth, 10);
}

TEST_F(PanelFixture, WithoutATargetOnlyTheToolStyleChanges) {
    vm.setPanelTargetArrow(nullptr);
    vm.setSelectedLayer(nullptr);
    const std::size_t steps = vm.undoStack().size();
    EXPECT_EQ(panel.strokeWidthValue(), vm.styles()->strokeWidth());
    // The width falls back to the tool style, but no swatch counts as selected without an arrow.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(panel.swatchSelected(i));
    panel.selectColor(2);
    panel.setStrokeWidth(17);
    EXPECT_EQ(vm.styles()->strokeColor(), ArrowPanelModel::swatchColors()[2]);
    EXPECT_EQ(vm.styles()->strokeWidth(), 17);
    EXPECT_EQ(current().fields().color, ArrowPanelModel::swatchColors()[0]);
    EXPECT_EQ(vm.undoStack().size(), steps);
}

// The gap to the anchor is 16, and y is the anchor less half the height: 500 - 74 = 426. At x 3700
// the panel would end at 3700 + 16 + 192 = 3908, past the screen's edge at 3840, so it flips.
TEST(ArrowPanelModel, Placement) {
    const QRect screen(1920, 0, 1920, 1080);
    const QSize panel(192, 148);
    // Beside the anchor, vertically centred.
    EXPECT_EQ(arrowPanelOrigin(QPointF(2500, 500), panel, screen), QPoint(2516, 426));
    // Flipped left at the right edge.
    EXPECT_EQ(arrowPanelOrigin(QPointF(3700, 500), panel, screen), QPoint(3700 - 192 - 16, 426));
    // Kept 4 inside the top and the bottom.
    EXPECT_EQ(arrowPanelOrigin(QPointF(2500, 10), panel, screen).y(), 4);
    // Centring would give 1075 - 74 = 1001, but the lowest top allowed is 928. For the panel 2000
    // tall that limit is -924, and it wins over the top margin.
    EXPECT_EQ(arrowPanelOrigin(QPointF(2500, 1075), panel, screen).y(), 1080 - 148 - 4);
    // Taller than the frame: pinned 4 above its bottom.
    EXPECT_EQ(arrowPanelOrigin(QPointF(2500, 50), QSize(192, 2000), screen).y(), 1080 - 2000 - 4);
}
