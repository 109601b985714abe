// The step, stamp, mosaic, text and callout style sections inside the options body, on the
// offscreen platform: rows in their order and conditions, what typing and dragging in
// them writes, and which writes touch the selected layer and the undo history.
#include "InspectorFixtures.h"

#include "foundation/NotificationHub.h"
#include "editor/EditorNotifications.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/CustomizeBlocks.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/ColorMatching.h"
#include "inspector/panels/ToolTilePanels.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/rows/StrokeColorRow.h"
#include "inspector/view/PresetTileButton.h"
#include "inspector/view/StepStampMosaicSections.h"
#include "inspector/view/StyleSections.h"
#include "inspector/view/TextCalloutSections.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/CalloutLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace tool_sections {
namespace {

// The rotate row shows and takes degrees while a stamp layer stores radians, so the stamp tests
// need this to convert between the two.
constexpr double kPi = 3.141592653589793;

// Holds a model and the options body built on it, so a test can look up rows by object name,
// operate them and read the result from the model. The body refers to the model, so the model is
// declared first and destroyed last.
struct Body {
    std::unique_ptr<EditorVM> vm = test::blankModel(300, 200);
    std::unique_ptr<ToolOptionsBody> body;

    // The tool is chosen before the body is built, so the style section that part() searches is
    // that tool's from the start.
    explicit Body(ToolKind tool) {
        vm->setCurrentTool(tool);
        body = std::make_unique<ToolOptionsBody>(*vm);
    }
    // Searches only the style section, not the whole body. A wrong name or widget type records a
    // test failure that names the part, but the test goes on and the caller receives null.
    template <typename W = QWidget> W* part(const char* name) const {
        W* found = body->styleSection()->findChild<W*>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    NumericSliderRow* row(const char* name) const { return part<NumericSliderRow>(name); }
    // Asks whether the part would show if the section did. These tests never show the body, so a
    // plain isVisible() would be false for every row, whatever its conditions.
    bool shown(const char* name) const { return part(name)->isVisibleTo(body->styleSection()); }
};

// What a user's typing and Return hand to a field.
void type(NumericSliderRow* row, const QString& text) {
    // The order matters: QLineEdit::setText clears the modified flag and does not emit
    // editingFinished. The flag is therefore set after the text, and the signal is sent by hand
    // last.
    row->field()->setText(text);
    row->field()->setModified(true);
    emit row->field()->editingFinished();
}

// Plays a whole drag: press, one slider move per value, release. The slider works in index
// positions, so each value is first converted through the row's spec. Tests use the press and
// release to check that the moves between them make a single undo step.
void drag(NumericSliderRow* row, std::initializer_list<double> values) {
    row->slider()->setSliderDown(true);
    for (double v : values)
        row->slider()->setValue(sliderIndexForValue(row->spec(), v));
    row->slider()->setSliderDown(false);
}

// ----- Step ------------------------------------------------------------------------------

TEST(StepSection, NextAndSizeFieldsAndRestart) {
    Body b(ToolKind::step);
    StepLayer::Fields badge;
    badge.center = {40, 40};
    badge.color = test::kRed;
    const LayerPtr placed = StepLayer::make(badge);
    // With a step badge selected, the final checks can show that these rows write to the tool
    // style and not to the layer.
    test::addSelected(*b.vm, placed);
    ToolStyleState& s = *b.vm->styles();
    struct Case {
        const char* row;
        const char* text;
        std::function<double()> stored;
        double expected;
    };
    // The cases run in order on one body, so "seven" expects the 9999 left by the case before it:
    // text that is not a number changes nothing. A comma is read as the decimal mark, so "12,7"
    // rounds to 13, while 0 and 20000 are clamped to 1 and 9999. The size row takes a diameter: 31
    // goes to 32 on the 2 px grid, which is radius 16. An outline of 2,3 goes to the nearest half,
    // 2.5.
    const Case cases[] = {
        {"stepNextRow", "12,7", [&] { return double(s.stepCount()); }, 13},
        {"stepNextRow", "0", [&] { return double(s.stepCount()); }, 1},
        {"stepNextRow", "20000", [&] { return double(s.stepCount()); }, 9999},
        {"stepNextRow", "seven", [&] { return double(s.stepCount()); }, 9999},
        {"stepSizeRow", "31", [&] { return s.stepRadius(); }, 16},
        {"stepOutlineWidthRow", "2,3", [&] { return s.stepOutlineWidth(); }, 2.5},
    };
    for (const Case& c : cases) {
        type(b.row(c.row), QString::fromLatin1(c.text));
        EXPECT_EQ(c.stored(), c.expected) << c.row << " " << c.text;
    }
    // The slider takes the same diameter as the field, so 40 is stored as radius 20.
    b.row("stepSizeRow")->slider()->setValue(sliderIndexForValue(b.row("stepSizeRow")->spec(), 40));
    EXPECT_EQ(s.stepRadius(), 20);
    b.part<QPushButton>("stepRestartButton")->click();
    EXPECT_EQ(s.stepCount(), 1);

    // A radius off the 2 px grid shows as it is and is not rewritten; so is a count the
    // badges pushed past the field's range.
    s.setStepRadius(23.7);
    s.setStepCount(12000);
    // A radius of 23.7 is a diameter of 47.4, shown as 47. The two checks on the stored values
    // below prove that showing a rounded text does not feed it back into the style.
    EXPECT_EQ(b.row("stepSizeRow")->field()->text(), "47");
    EXPECT_EQ(b.row("stepNextRow")->field()->text(), "12000");
    EXPECT_EQ(s.stepRadius(), 23.7);
    EXPECT_EQ(s.stepCount(), 12000);

    // Compares layer pointers, so even an equal copy put in the badge's place would fail here.
    EXPECT_EQ(b.vm->layers().front(), placed) << "the selected badge is left alone";
    EXPECT_TRUE(b.vm->undoStack().empty());
}

TEST(StepSection, CornerRowsOnlyForRoundedAndStyleOnlyWithAnOutline) {
    Body b(ToolKind::step);
    ToolStyleState& s = *b.vm->styles();
    // Walks through every shape, so the row is checked both appearing and disappearing as the
    // style changes under a body that is already built.
    for (StepShape shape : StepShapes::allCases()) {
        s.setStepShape(shape);
        EXPECT_EQ(b.shown("stepCornerRow"), shape == StepShape::roundedSquare) << StepShapes::toRaw(shape).toStdString();
    }
    s.setStepOutlineWidth(0);
    EXPECT_FALSE(b.shown("stepOutlineStyleRow"));
    // This is a slider index, not a width: index 1 is one 0.5 step above zero, the smallest
    // outline that brings the style row back.
    b.row("stepOutlineWidthRow")->slider()->setValue(1);
    EXPECT_EQ(s.stepOutlineWidth(), 0.5);
    EXPECT_TRUE(b.shown("stepOutlineStyleRow"));
}

// ----- Stamp -----------------------------------------------------------------------------

std::shared_ptr<const StampLayer> stamp(double rotation = 0) {
    StampLayer::Fields f;
    f.center = {80, 80};
    f.symbolName = QStringLiteral("star.fill");
    f.rotation = rotation;
    return StampLayer::make(f);
}

const StampLayer& selectedStamp(const EditorVM& vm) { return dynamic_cast<const StampLayer&>(*vm.selectedLayer()); }

TEST(StampSection, SelectedStampBlockFollowsTheSelection) {
    Body b(ToolKind::stamp);
    EXPECT_FALSE(b.shown("selectedStampBlock"));
    // A selected layer of another kind must not open the block; having some selection is not
    // enough.
    test::addSelected(*b.vm, test::rectLayer());
    EXPECT_FALSE(b.shown("selectedStampBlock"));
    test::addSelected(*b.vm, stamp(4.0)); // beyond π, as a project may hold it
    EXPECT_TRUE(b.shown("selectedStampBlock"));
    // 4.0 radians is about 229.18 degrees, so the field reads 229. That is beyond the 180 that
    // typed input is held to, yet it is displayed unclamped.
    EXPECT_EQ(b.row("stampRotateRow")->field()->text(), QString::number(std::lround(4.0 * 180 / kPi)));
    EXPECT_EQ(selectedStamp(*b.vm).fields().rotation, 4.0) << "showing the angle rewrites nothing";
    EXPECT_TRUE(b.vm->undoStack().empty());
}

TEST(StampSection, RotateAndFlipAreOneUndoStepEach) {
    Body b(ToolKind::stamp);
    test::addSelected(*b.vm, stamp());
    NumericSliderRow* rotate = b.row("stampRotateRow");

    // The layer must end at the last value, 90 degrees or π/2, and the moves through 10 and 45
    // must not leave undo steps of their own.
    drag(rotate, {10, 45, 90});
    EXPECT_NEAR(selectedStamp(*b.vm).fields().rotation, kPi / 2, 1e-9);
    ASSERT_EQ(b.vm->undoStack().size(), 1u) << "one drag, one step";
    b.vm->undo();
    EXPECT_EQ(dynamic_cast<const StampLayer&>(*b.vm->layers().back()).fields().rotation, 0);
    // The rotate row edits the selected layer, so the layer now in the stack after the undo is
    // selected explicitly before the next edits.
    b.vm->setSelectedLayer(b.vm->layers().back());

    rotate->slider()->setSliderDown(true);
    rotate->slider()->setSliderDown(false);
    EXPECT_TRUE(b.vm->undoStack().empty()) << "a press without motion";

    // 200 degrees is clamped to 180, stored as π. The stack was empty after the undo, so this edit
    // is its only step.
    type(rotate, QStringLiteral("200"));
    EXPECT_NEAR(selectedStamp(*b.vm).fields().rotation, kPi, 1e-9);
    EXPECT_EQ(b.vm->undoStack().size(), 1u);

    auto* flipH = b.part<QToolButton>("stampFlipHorizontal");
    EXPECT_EQ(flipH->toolTip(), "Flip Horizontal");
    flipH->click();
    EXPECT_TRUE(selectedStamp(*b.vm).fields().flipH);
    EXPECT_TRUE(flipH->isChecked());
    // Flipping back is a step of its own and does not cancel the first flip: one typed rotation
    // and two flips make three.
    flipH->click();
    EXPECT_FALSE(selectedStamp(*b.vm).fields().flipH);
    EXPECT_EQ(b.vm->undoStack().size(), 3u);

    // The tool style rows (colour, size, shadow, opacity) leave the selected stamp alone.
    const LayerPtr selected = b.vm->selectedLayer();
    // A copy of the fields taken before the style rows are used, to compare size and colour
    // against afterwards.
    const StampLayer::Fields before = selectedStamp(*b.vm).fields();
    auto* customize = b.body->styleSection()->findChild<CustomizeBlock*>();
    ASSERT_TRUE(customize && customize->numericRow() && customize->colorRow());
    customize->colorRow()->swatch(1)->click();
    EXPECT_TRUE(isNearlyEqual(b.vm->styles()->strokeColor(), customize->colorRow()->swatch(1)->color()));
    type(customize->numericRow(), QStringLiteral("60"));
    EXPECT_EQ(b.vm->styles()->stampSize(), 60);
    auto* rows = b.body->styleSection()->findChild<ShadowOpacityRows*>();
    ASSERT_TRUE(rows);
    const int hard = rows->shadowMenu()->findData(ShadowStyles::toRaw(ShadowStyle::hard));
    ASSERT_GE(hard, 0);
    rows->shadowMenu()->setCurrentIndex(hard);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
    // sends it by hand to stand for picking the entry.
    emit rows->shadowMenu()->activated(hard);
    EXPECT_EQ(b.vm->styles()->stampShadow(), ShadowStyle::hard);
    // The field is in percent and the style holds a fraction, so 50 is stored as 0.5.
    type(rows->opacity(), QStringLiteral("50"));
    EXPECT_EQ(b.vm->styles()->stampOpacity(), 0.5);
    // The same layer object must still be both selected and in the stack, and the undo count must
    // stay at the three steps made above.
    EXPECT_EQ(b.vm->selectedLayer(), selected);
    EXPECT_EQ(b.vm->layers().back(), selected);
    EXPECT_EQ(selectedStamp(*b.vm).fields().size, before.size);
    EXPECT_EQ(selectedStamp(*b.vm).fields().color, before.color);
    EXPECT_EQ(b.vm->undoStack().size(), 3u);
}

// ----- Mosaic ----------------------------------------------------------------------------

LayerPtr mosaic(MosaicStyle style = MosaicStyle::pixelate, double amount = 14, bool locked = false) {
    // A layer has one intensity for every style: the block size when pixelated, the radius when
    // blurred. The lock is not among the fields set here, so it is put on the finished layer.
    MosaicLayer::Fields f;
    f.rect = {20, 20, 100, 60};
    f.style = style;
    f.intensity = amount;
    const LayerPtr layer = MosaicLayer::make(f);
    layer->setLocked(locked);
    return layer;
}

TEST(MosaicSection, TypeSwitchRestylesTheSelectionOnceAndBackRestoresTheBlockSize) {
    Body b(ToolKind::mosaic);
    ToolStyleState& s = *b.vm->styles();
    // Two different strengths, so the test can tell which one the layer receives. Switching to
    // blur must give it 25 from the blur radius, and switching back must give it 14 from the block
    // size, each switch as one undo step.
    s.setMosaicBlockSize(14);
    s.setBlurRadius(25);
    test::addSelected(*b.vm, mosaic());
    auto* type = b.part<SegmentedPicker>("mosaicStylePicker");
    auto fields = [&] { return static_cast<const MosaicLayer&>(*b.vm->selectedLayer()).fields(); };

    type->segment(1)->click();
    EXPECT_EQ(fields().style, MosaicStyle::gaussian);
    EXPECT_EQ(fields().intensity, 25);
    EXPECT_EQ(b.vm->undoStack().size(), 1u);
    EXPECT_TRUE(b.shown("mosaicBlurRadiusRow"));
    EXPECT_FALSE(b.shown("mosaicBlockSizeRow"));
    type->segment(0)->click();
    EXPECT_EQ(fields().intensity, 14);
    EXPECT_EQ(b.vm->undoStack().size(), 2u);

    // Solid: the colour row instead of a strength row, the colour stored opaque.
    type->segment(2)->click();
    EXPECT_TRUE(b.shown("mosaicSolidColorRow"));
    EXPECT_FALSE(b.shown("mosaicBlockSizeRow") || b.shown("mosaicBlurRadiusRow"));
    auto* well = b.part("mosaicSolidColorRow")->findChild<ColorWell*>();
    ASSERT_TRUE(well);
    // The dialog has to be opened before dialog() is asked for it. The colour chosen next has
    // alpha 90 of 255, and both the tool style and the selected layer must store it with alpha 1.
    well->openDialog();
    ASSERT_TRUE(well->dialog());
    well->dialog()->setCurrentColor(QColor(200, 40, 40, 90));
    EXPECT_EQ(s.mosaicSolidColor().a, 1);
    EXPECT_EQ(fields().solidColor.a, 1);
    well->dialog()->close();

    // Corner rows for the rounded shape only.
    auto* shape = b.part<SegmentedPicker>("mosaicShapePicker");
    // Segment 1 is the shape that has corner rows; moving on to segment 2 must hide them again.
    shape->segment(1)->click();
    EXPECT_TRUE(b.shown("mosaicCornerRows"));
    shape->segment(2)->click();
    EXPECT_FALSE(b.shown("mosaicCornerRows"));
}

// A mosaic from a damaged project, selected on the canvas (its style adopted): the
// strength row shows its lower bound, no preset and no DIY tile claims the amount, and
// neither the tool style nor the layer is written back.
TEST(MosaicSection, ADamagedAmountShowsTheLowerBoundAndIsNotRewritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        MosaicStyle style;
        const char* row;
        const char* shown;
    };
    for (const Case c : {Case{MosaicStyle::pixelate, "mosaicBlockSizeRow", "2"},
                         Case{MosaicStyle::gaussian, "mosaicBlurRadiusRow", "1"}}) {
        SCOPED_TRACE(c.row);
        Body b(ToolKind::mosaic);
        const LayerPtr damaged = mosaic(c.style, nan);
        test::addSelected(*b.vm, damaged);
        // The tool style takes over the NaN here, before the write counter is connected, so the
        // counter sees only what the refresh itself causes.
        b.vm->adoptMosaicStyle(static_cast<const MosaicLayer&>(*damaged));
        ToolStyleState& s = *b.vm->styles();
        int writes = 0;
        QObject::connect(&s, &ToolStyleState::mosaicBlockSizeChanged, b.body.get(), [&] { ++writes; });
        QObject::connect(&s, &ToolStyleState::blurRadiusChanged, b.body.get(), [&] { ++writes; });
        b.body->refresh();

        ASSERT_TRUE(b.shown(c.row));
        // The named part is the whole customize block; the field and slider to check are in its
        // numeric row.
        NumericSliderRow* strength = b.part<CustomizeBlock>(c.row)->numericRow();
        ASSERT_TRUE(strength);
        EXPECT_EQ(strength->field()->text(), c.shown);
        // Index 0 is the lower end of the slider, matching the lower bound in the field: 2 for the
        // block size, 1 for the blur radius.
        EXPECT_EQ(strength->slider()->value(), 0);
        ToolTilePanel* tiles = b.body->tilePanel();
        ASSERT_TRUE(tiles);
        for (int i = 0; i < tiles->grid()->tileCount(); ++i)
            EXPECT_FALSE(tiles->grid()->tile(i)->cell().selected) << "preset " << i;
        // No DIY tile can mean no second grid, an empty one or a hidden one; each of these passes.
        EXPECT_TRUE(!tiles->secondGrid() || tiles->secondGrid()->tileCount() == 0 ||
                    !tiles->secondGrid()->isVisibleTo(b.body.get()))
            << "no DIY tile";

        EXPECT_EQ(writes, 0);
        // NaN is unequal even to itself, so an equality check could not show that the amount is
        // still there; isnan can.
        EXPECT_TRUE(std::isnan(c.style == MosaicStyle::pixelate ? s.mosaicBlockSize() : s.blurRadius()));
        EXPECT_EQ(b.vm->selectedLayer(), damaged);
        EXPECT_TRUE(std::isnan(static_cast<const MosaicLayer&>(*b.vm->selectedLayer()).fields().intensity));
        EXPECT_TRUE(b.vm->undoStack().empty());
    }
}

// "Auto Redact" and its progress row are offered only with the scan actions the body
// supplies; a section without them has nothing to start and shows neither.
TEST(MosaicSection, AutoRedactIsOfferedOnlyWithScanActions) {
    auto vm = test::blankModel();
    vm->setCurrentTool(ToolKind::mosaic);
    ToolOptionsState bare;
    // Busy is set on purpose: without scan actions even a running scan must not bring up the
    // progress row.
    bare.smartRedactBusy = true;
    // The section comes back as a raw pointer that the test owns. It is declared after the model
    // and the state, so it is destroyed before both.
    std::unique_ptr<StyleSection> alone(mosaicSection(*vm, bare));
    alone->refresh();
    EXPECT_TRUE(alone->findChild<QPushButton*>(QStringLiteral("autoRedactButton"))->isHidden());
    EXPECT_TRUE(alone->findChild<QWidget*>(QStringLiteral("smartRedactProgressRow"))->isHidden());

    Body b(ToolKind::mosaic);
    // The body supplies the scan actions itself, so the button is offered and enabled. No scan is
    // running, so the progress row stays hidden.
    EXPECT_TRUE(b.shown("autoRedactButton"));
    EXPECT_TRUE(b.part<QPushButton>("autoRedactButton")->isEnabled());
    EXPECT_FALSE(b.shown("smartRedactProgressRow"));
}

TEST(MosaicSection, SelectAllBlursNeedsAnUnlockedMosaicAndSelectsThemAll) {
    Body b(ToolKind::mosaic);
    auto* button = b.part<QPushButton>("selectAllBlursButton");
    EXPECT_FALSE(button->isEnabled());
    // A locked mosaic alone must not enable the button, and it must not be counted in the
    // selection of two at the end.
    b.vm->appendLayerWithoutUndo(mosaic(MosaicStyle::pixelate, 14, true));
    EXPECT_FALSE(button->isEnabled()) << "only a locked mosaic";
    const LayerPtr a = mosaic();
    const LayerPtr c = mosaic(MosaicStyle::gaussian, 12);
    b.vm->appendLayerWithoutUndo(a);
    // A rectangle between the two mosaics, so the selection has to pick by layer kind and not take
    // a run of neighbours.
    b.vm->appendLayerWithoutUndo(test::rectLayer());
    b.vm->appendLayerWithoutUndo(c);
    EXPECT_TRUE(button->isEnabled());

    int redraws = 0;
    QObject::connect(&NotificationHub::shared(), &NotificationHub::notified, b.body.get(),
                     [&](const QString& name, const QVariant&) { redraws += name == Notifications::kCanvasNeedsRedraw; });
    button->click();
    EXPECT_EQ(b.vm->currentTool(), ToolKind::selection);
    EXPECT_EQ(b.vm->multiSelection().size(), 2u);
    EXPECT_EQ(redraws, 1);
}

// ----- Text and callout ------------------------------------------------------------------

std::vector<QString> rowNames(QWidget* section) {
    std::vector<QString> names;
    // Relies on the section having a QVBoxLayout, since the cast is not checked. Only direct items
    // are listed, in layout order: widgets nested in a row are left out, and an item without a
    // widget, such as a spacer, is skipped.
    auto* layout = static_cast<QVBoxLayout*>(section->layout());
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget(); w && w->isVisibleTo(section))
            names.push_back(w->objectName());
    return names;
}

TEST(TextCalloutSections, RowOrderAndConditions) {
    struct Case {
        const char* name;
        ToolKind tool;
        std::function<void(ToolStyleState&)> setUp;
        std::vector<QString> rows;
    };
    const auto none = [](ToolStyleState& s) {
        // An alpha of 0.01 is not zero but still counts as no background, so the corner and
        // padding rows must stay away.
        s.setTextBackgroundColor({0, 0, 0, 0.01});
        s.setTextUnderline(false);
        s.setTextStrike(false);
    };
    const Case cases[] = {
        {"text, no background, no lines", ToolKind::text, none,
         {"textCustomizeBlock", "textOutlineRow", "textOutlineWidthRow", "textTrackingRow", "textLineHeightRow",
          "textBackgroundRow", "textFontWeightMenu", "textFontFamilyMenu", "textStyleToggleRow", "textOpacityRows"}},
        {"text with background, underline and strike", ToolKind::text,
         [](ToolStyleState& s) {
             // The visible background adds the corner and padding rows, and the underline and
             // strike each add their own style picker; the rest keeps its order.
             s.setTextBackgroundColor({1, 1, 0, 0.5});
             s.setTextUnderline(true);
             s.setTextStrike(true);
         },
         {"textCustomizeBlock", "textOutlineRow", "textOutlineWidthRow", "textTrackingRow", "textLineHeightRow",
          "textBackgroundRow", "textBackgroundCornerRow", "textBackgroundPaddingRow", "textFontWeightMenu",
          "textFontFamilyMenu", "textStyleToggleRow", "textUnderlineStylePicker", "textStrikeStylePicker",
          "textOpacityRows"}},
        {"callout", ToolKind::callout, [](ToolStyleState&) {},
         {"calloutQuickStyleColumn", "calloutFontFamilyMenu", "calloutTextColorRow", "calloutFontWeightMenu",
          "calloutFontSizeRow", "calloutOutlineWidthRow", "calloutAdvancedGroup"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Body b(c.tool);
        // The style is changed after the body is built, so the rows must follow the change and not
        // just be right at construction.
        c.setUp(*b.vm->styles());
        EXPECT_EQ(rowNames(b.body->styleSection()), c.rows);
    }
}

TEST(TextCalloutSections, FieldsClampAndTheFontSizeValueTextTruncates) {
    // The value text drops the fraction: 24.9 reads as 24, not 25.
    EXPECT_EQ(textFontSizeValueText(24.9), "24 pt");
    Body b(ToolKind::callout);
    // 200 is held to the font size limit of 120, and below it an outline width of 12 to 10. The
    // outline field then shows the stored value with one decimal, not the text typed.
    type(b.row("calloutFontSizeRow"), QStringLiteral("200"));
    EXPECT_EQ(b.vm->styles()->fontSize(), 120);
    type(b.row("calloutOutlineWidthRow"), QStringLiteral("12"));
    EXPECT_EQ(b.vm->styles()->calloutOutlineWidth(), 10.0);
    EXPECT_EQ(b.row("calloutOutlineWidthRow")->field()->text(), "10.0");
}

TEST(TextCalloutSections, CalloutFontSizeDragIsOneStepOnTheSelectedCallout) {
    Body b(ToolKind::callout);
    CalloutLayer::Fields f;
    f.rect = {40, 40, 200, 80};
    f.text = QStringLiteral("Hello");
    f.fontSize = 24;
    test::addSelected(*b.vm, CalloutLayer::make(f));
    // Unlike the step and stamp style rows, this one also writes to the selected layer. The
    // callout goes from 24 to the last value, 56, and the moves through 30 and 40 belong to the
    // same undo step.
    drag(b.row("calloutFontSizeRow"), {30, 40, 56});
    EXPECT_EQ(dynamic_cast<const CalloutLayer&>(*b.vm->selectedLayer()).fields().fontSize, 56);
    EXPECT_EQ(b.vm->undoStack().size(), 1u);
}

} // namespace
} // namespace tool_sections
} // namespace vesk
