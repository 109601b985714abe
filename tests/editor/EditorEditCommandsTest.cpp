/*
 * Drives the editing commands of EditorVM and checks two things after each: the resulting layer
 * and the number of undo steps. Layers are immutable shared objects, so a command swaps in a new
 * one, and pointer equality shows that nothing changed or that undo brought back the very same
 * object. Commands find their layer through the selection or the panel's target, which tests must
 * set first. The first two tests cover plain helpers for the arrow outline and colour comparison
 * that need no model.
 */
#include "EditorFixtures.h"

#include "editor/DeviceColor.h"
#include "foundation/AppLogger.h"
#include "layers/ArrowPolygon.h"
#include "layers/CutOutLayer.h"
#include "layers/MosaicShape.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using namespace vesk::test;

TEST(ArrowOutline, SevenPointsToTheLastBit) {
    const auto polygon = makeArrowPolygon({0, 0}, {100, 0}, 4);
    ASSERT_TRUE(polygon);
    // The points run from one tail corner along that side to the tip at index 3 and back along the
    // other, so points i and 6 - i mirror each other. They are compared exactly, so reordering the
    // arithmetic can fail the test.
    const std::array<QPointF, 7> expected{
        QPointF(0, -2), QPointF(89.08, -2), QPointF(87.87564434701785, -6.999999999999999), QPointF(100, 0),
        QPointF(87.87564434701785, 6.999999999999999), QPointF(89.08, 2), QPointF(0, 2)};
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*polygon)[i].x(), expected[i].x());
        EXPECT_EQ((*polygon)[i].y(), expected[i].y());
    }
    // Short and thick: the head's base lies beyond the tip and nothing is clamped.
    const auto stubby = makeArrowPolygon({0, 0}, {3, 0}, 10);
    ASSERT_TRUE(stubby);
    // The tip is at x = 3, and this corner of the head lies 2.5 beyond it.
    EXPECT_DOUBLE_EQ((*stubby)[2].x(), 5.5);
    EXPECT_DOUBLE_EQ((*stubby)[2].y(), -6.75);
    EXPECT_DOUBLE_EQ((*stubby)[1].x(), 2);
    EXPECT_FALSE(makeArrowPolygon({0, 0}, {0.4, 0.3}, 4)); // length 0.5
}

TEST(DeviceColor, SameWithinOneHundredth) {
    struct Case {
        CodableColor a, b;
        bool same;
    };
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Alpha counts like the other channels: 0.509 against 0.5 is the same, 0.52 is not. A
    // difference of 0.01, as in 1 against 0.99, is already too much, and a channel that is not a
    // number matches nothing, not even itself.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0.995, 0.005, 0, 1}, true},
        {{1, 0, 0, 1}, {0.99, 0, 0, 1}, false},
        {{0.2, 0.4, 0.6, 0.5}, {0.2, 0.4, 0.6, 0.509}, true},
        {{0.2, 0.4, 0.6, 0.5}, {0.2, 0.4, 0.6, 0.52}, false},
        {{nan, 0, 0, 1}, {nan, 0, 0, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sameDeviceRGBColor(c.a, c.b), c.same) << c.a.r << "," << c.a.a << " vs " << c.b.r << "," << c.b.a;
}

TEST(ArrowCommands, ASliderDragIsOneUndoStep) {
    EditorVM vm(filledImage(200, 200));
    const auto original = arrow({10, 10}, {150, 150}, 4);
    vm.addLayer(original);
    vm.setPanelTargetArrow(original);
    vm.setSelectedLayer(original);
    // Counted after the layer is added, so that only steps from the drag are measured.
    const std::size_t steps = vm.undoStack().size();

    // The model remembers the state from here until endArrowPropertiesEdit, which records one step
    // for the whole change from 4 to 12.
    vm.beginArrowPropertiesEdit();
    for (double width : {6.0, 9.0, 12.0})
        vm.setSelectedArrowStrokeWidth(width);
    EXPECT_EQ(vm.undoStack().size(), steps); // live changes record nothing
    vm.endArrowPropertiesEdit();
    ASSERT_EQ(vm.undoStack().size(), steps + 1);

    // Panel and selection follow the replacements.
    const auto widened = std::static_pointer_cast<const ArrowLayer>(vm.layers().front());
    EXPECT_EQ(widened->fields().strokeWidth, 12);
    EXPECT_EQ(vm.panelTargetArrow(), widened);
    EXPECT_EQ(vm.selectedLayer(), widened);

    vm.undo();
    // Undo goes straight back to the arrow from before the drag, not to width 9 or 6.
    EXPECT_EQ(vm.layers().front(), original);
    vm.endArrowPropertiesEdit(); // nothing pending: no step
    EXPECT_EQ(vm.undoStack().size(), steps);
}

TEST(ArrowCommands, ReplaceSelectedArrowTakesOneStepAndGrowsTheCanvas) {
    EditorVM vm(filledImage(100, 100));
    const auto original = arrow({10, 10}, {50, 50});
    vm.addLayer(original);
    vm.setSelectedLayer(original); // no panel target: the selected arrow is the target
    vm.replaceSelectedArrow([](const ArrowLayer& a) { return a.withEnd({180, 50}); });
    // One step for adding the arrow and one for replacing it, with the canvas growth inside the
    // second.
    ASSERT_EQ(vm.undoStack().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<const ArrowLayer>(vm.selectedLayer())->fields().end, QPointF(180, 50));
    EXPECT_GT(vm.canvasRect().right(), 180);

    // A panel arrow that is no longer in the list is no target.
    vm.setPanelTargetArrow(arrow({0, 0}, {5, 5}));
    // The selected arrow is still in the list, but a panel target takes precedence even when
    // stale, so the command does nothing instead of falling back to the selection.
    vm.replaceSelectedArrow([](const ArrowLayer& a) { return a.withStrokeWidth(20); });
    EXPECT_EQ(vm.undoStack().size(), 2u);
}

// Starts each test with one selected pixelate mosaic of amount 12, and notes the undo count so
// that tests can state how many steps they add.
class MosaicRestyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_original = mosaic({10, 10, 40, 30}, MosaicStyle::pixelate, 12);
        m_vm.addLayer(m_original);
        m_vm.setSelectedLayer(m_original);
        m_steps = m_vm.undoStack().size();
    }
    // The reference points into the layer selected now, so it has to be fetched again after each
    // update. The cast requires the selection to be a mosaic.
    const MosaicLayer::Fields& selected() const {
        return static_cast<const MosaicLayer&>(*m_vm.selectedLayer()).fields();
    }
    EditorVM m_vm{filledImage(100, 100)};
    LayerPtr m_original;
    std::size_t m_steps = 0;
    // The two amounts differ from each other and from 12, so a result shows which one was used.
    const EditorVM::MosaicToolAmounts m_tool{.blockSize = 16, .blurRadius = 25};
};

TEST_F(MosaicRestyleTest, RepeatingTheValuesWithinAHundredthChangesNothing) {
    // Amount and red differ by 0.004. Alpha 0.2 against 1 would be a real difference, but solid
    // colours are made opaque, so it does not count.
    m_vm.updateSelectedMosaic({.style = MosaicStyle::pixelate, .amount = 12.004, .solidColor = CodableColor{0.004, 0, 0, 0.2}},
                              m_tool);
    EXPECT_EQ(m_vm.undoStack().size(), m_steps);
    EXPECT_EQ(m_vm.selectedLayer(), m_original);
}

TEST_F(MosaicRestyleTest, ANewStyleWithoutAmountTakesTheToolsAmount) {
    m_vm.updateSelectedMosaic({.style = MosaicStyle::gaussian}, m_tool);
    ASSERT_EQ(m_vm.undoStack().size(), m_steps + 1);
    EXPECT_EQ(selected().style, MosaicStyle::gaussian);
    // The blur radius of the tool, because the new style is a blur; neither the block size 16 nor
    // the old 12 carries over.
    EXPECT_EQ(selected().intensity, 25);
    EXPECT_EQ(m_vm.layers().front(), m_vm.selectedLayer());
    m_vm.undo();
    EXPECT_EQ(m_vm.layers().front(), m_original);
}

TEST_F(MosaicRestyleTest, PolygonShapeGetsTheDefaultOutlineAndSolidColoursTurnOpaque) {
    m_vm.updateSelectedMosaic({.solidColor = CodableColor{0, 0, 1, 0.3}, .shape = MosaicShape::polygon}, m_tool);
    ASSERT_EQ(selected().polygonPoints.size(), defaultMosaicPolygon().size());
    EXPECT_EQ(selected().polygonPoints.front(), defaultMosaicPolygon().front());
    EXPECT_EQ(selected().solidColor.a, 1);
    EXPECT_EQ(selected().intensity, 12); // same style keeps the amount
}

TEST_F(MosaicRestyleTest, CornerRadiusIsTakenOnlyWhenAsked) {
    // Without the flag, the radius is ignored and no step is recorded.
    m_vm.updateSelectedMosaic({.cornerRadius = 8}, m_tool);
    EXPECT_EQ(m_vm.undoStack().size(), m_steps);
    m_vm.updateSelectedMosaic({.cornerRadius = 8, .applyCornerRadius = true}, m_tool);
    EXPECT_EQ(selected().cornerRadius, 8);
    // With the flag set, a missing radius is a value in its own right and clears the stored one.
    m_vm.updateSelectedMosaic({.applyCornerRadius = true}, m_tool); // back to automatic
    EXPECT_EQ(selected().cornerRadius, std::nullopt);
    EXPECT_EQ(m_vm.undoStack().size(), m_steps + 2);
}

TEST(CutOutRestyle, StraightEdgeIsRefusedWithAWarningAndOthersRegenerateTheBand) {
    EditorVM vm(filledImage(200, 200));
    CutOutLayer::Fields fields;
    fields.rect = QRectF(0, 80, 200, 30);
    fields.edgeStyle = CutOutEdgeStyle::torn;
    fields.generation = CutOutGeneration{QRectF(0, 80, 200, 30)};
    const auto band = CutOutLayer::make(fields);
    vm.addLayer(band);
    vm.setSelectedLayer(band);

    vm.updateSelectedCutOut(std::nullopt, CutOutEdgeStyle::straight, std::nullopt, std::nullopt);
    QCoreApplication::processEvents(); // the log ring is appended on the event loop
    EXPECT_EQ(vm.layers().front(), band);
    ASSERT_FALSE(AppLogger::shared().recentLogs().empty());
    EXPECT_EQ(AppLogger::shared().recentLogs().back().msg,
              "[CutOut] updateSelectedCutOut Received straight mode; line trim must use applyCutOut");

    vm.updateSelectedCutOut(std::nullopt, std::nullopt, 1.005, 1.0); // within 0.01
    EXPECT_EQ(vm.layers().front(), band);

    // An accepted restyle puts in a new layer and drops the generation, which described the band
    // before the change.
    vm.updateSelectedCutOut(CutOutOrientation::horizontal, CutOutEdgeStyle::wave, 2, std::nullopt);
    const auto& restyled = static_cast<const CutOutLayer&>(*vm.selectedLayer()).fields();
    EXPECT_EQ(restyled.edgeStyle, CutOutEdgeStyle::wave);
    EXPECT_EQ(restyled.density, 2);
    EXPECT_EQ(restyled.generation, std::nullopt);
    // Adding the band and the wave restyle. The refused call and the one within tolerance recorded
    // nothing.
    EXPECT_EQ(vm.undoStack().size(), 2u);
}

TEST(ApplyCutOut, NeedsABandOfSixPixelsInsideTheComposite) {
    struct Case {
        const char* name;
        QRectF band;
        bool applied;
    };
    // The band is cut to the canvas before it is measured: rows 76 to 86 on an 80 row canvas leave
    // 4, below the minimum of 6.
    const Case cases[] = {
        {"five pixels", {0, 40, 100, 5}, false},
        {"six pixels", {0, 40, 100, 6}, true},
        // Ten pixels tall, but only four lie inside the canvas.
        {"clipped first", {0, 76, 100, 10}, false},
        {"outside", {0, 200, 100, 20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorVM vm(filledImage(100, 80));
        vm.addLayer(box({10, 10, 20, 20}));
        EXPECT_EQ(vm.applyCutOut(CutOutOrientation::horizontal, CutOutEdgeStyle::straight, c.band, 1, 1), c.applied);
        // Success draws the box into the image and empties the list; a refusal leaves the box and
        // records no step.
        EXPECT_EQ(vm.layers().empty(), c.applied);
        EXPECT_EQ(vm.undoStack().size(), c.applied ? 2u : 1u);
    }
}

TEST(ApplyCutOut, FlattensTheLayersAndOneUndoBringsThemBack) {
    EditorVM vm(filledImage(100, 80, Qt::white));
    const LayerPtr shape = box({10, 50, 20, 20}, Qt::blue);
    vm.addLayer(shape);
    vm.setSelectedLayer(shape);
    // The multi-selection takes raw pointers, so the layer has to be kept alive elsewhere, here by
    // the local variable.
    vm.setMultiSelection({shape.get()});
    const QUuid identity = vm.baseIdentity();

    // Rows 10 to 30 go, so the height falls from 80 to 60 and the box moves from rows 50 to 70 up
    // to 30 to 50. The probe at (20, 40) hits its middle.
    ASSERT_TRUE(vm.applyCutOut(CutOutOrientation::horizontal, CutOutEdgeStyle::straight, {0, 10, 100, 20}, 1, 1));
    EXPECT_EQ(vm.baseImage().size(), QSize(100, 60));
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 100, 60));
    EXPECT_NE(vm.baseIdentity(), identity);
    EXPECT_EQ(vm.selectedLayer(), nullptr);
    EXPECT_TRUE(vm.multiSelection().empty());
    // The box, drawn into the image, moved up with the rows below the band.
    EXPECT_EQ(pixel(vm.baseImage(), 20, 40), QColor(Qt::blue));

    vm.undo();
    EXPECT_EQ(vm.layers(), LayerList{shape});
    EXPECT_EQ(vm.baseImage().size(), QSize(100, 80));
    // The old identity has to return with the old image, since the fingerprint includes it and
    // would otherwise report a change after undo.
    EXPECT_EQ(vm.baseIdentity(), identity);
}
