/*
 * Drives a ToolOptionsBody over a blank editor model and checks where a change to a control ends
 * up: in the tool styles, in the selected layer, in the undo history, or in just one of these. The
 * body is never put on screen, so the tests read isHidden(), the widget's own flag, since
 * isVisible() would be false throughout. Input is made by clicking buttons in code, moving sliders
 * and emitting the line edit's signals. Layers are compared by pointer, because a restyle puts a
 * new layer object in place of the old one, so an equal pointer means nothing was rewritten.
 */
#include "InspectorFixtures.h"

#include "inspector/panels/RecentTile.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/StrokeStyleRows.h"
#include "inspector/view/StyleSections.h"
#include "inspector/view/ToolOptionsBody.h"
#include "layers/EllipseLayer.h"
#include "layers/PolygonLayer.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

using test::addSelected;
using test::blankModel;

// Finds hidden rows too, which the tests that check isHidden() on the result depend on. The label
// must match exactly; null means that no row under `within` carries it.
NumericSliderRow* rowLabelled(QWidget* within, const QString& label) {
    for (NumericSliderRow* row : within->findChildren<NumericSliderRow*>())
        if (row->spec().label == label)
            return row;
    return nullptr;
}

// The title is the text of the row's own checkbox, so rows are told apart by what the user reads.
// Null when no title matches.
CheckboxOverrideRows* checkboxRows(QWidget* within, const QString& title) {
    for (CheckboxOverrideRows* rows : within->findChildren<CheckboxOverrideRows*>())
        if (rows->toggle()->text() == title)
            return rows;
    return nullptr;
}

// Types `text` and leaves the field, as a user does.
void type(NumericSliderRow* row, const QString& text) {
    // setText() alone is not like typing: it clears the modified flag and does not emit
    // textEdited. The flag and both signals are therefore supplied by hand, in the order typing
    // and then leaving the field would give them.
    row->field()->setText(text);
    row->field()->setModified(true);
    emit row->field()->textEdited(text);
    emit row->field()->editingFinished();
}

LayerPtr ellipseLayer() {
    EllipseLayer::Fields f;
    f.rect = {30, 30, 50, 40};
    f.color = test::kBlue;
    f.strokeWidth = 3;
    return EllipseLayer::make(f);
}

LayerPtr polygonLayer() {
    PolygonLayer::Fields f;
    f.rect = {30, 30, 50, 40};
    f.color = test::kBlue;
    f.strokeWidth = 3;
    return PolygonLayer::make(f);
}


TEST(StyleSections, ToolsWithoutASectionShowNone) {
    auto vm = blankModel();
    ToolOptionsBody body(*vm);
    // One body lives through the whole loop, so this covers switching between tools as well as
    // building the body. The raw tool name in the message tells which pass failed.
    for (ToolKind tool : {ToolKind::blur, ToolKind::crop, ToolKind::selection, ToolKind::eraser, ToolKind::cutout,
                          ToolKind::magnify, ToolKind::simplify, ToolKind::spotlight, ToolKind::chapter}) {
        vm->setCurrentTool(tool);
        EXPECT_EQ(body.styleSection(), nullptr) << ToolKinds::toRaw(tool).toStdString();
        EXPECT_TRUE(body.styleSectionSlot()->isHidden());
    }
}

TEST(StyleSections, ShapeToolsShareOneSectionAndShowTheirOwnRows) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::rect);
    ToolOptionsBody body(*vm);
    QWidget* section = body.styleSection();
    ASSERT_NE(section, nullptr);
    // Rect stands at both ends of the table: the last pass comes from polygon, so "Sides" and
    // "Star" must hide again and "Corner" must come back.
    const struct {
        ToolKind tool;
        bool corner, sides, star;
    } cases[] = {{ToolKind::rect, true, false, false},
                 {ToolKind::ellipse, false, false, false},
                 {ToolKind::polygon, false, true, true},
                 {ToolKind::rect, true, false, false}};
    for (const auto& c : cases) {
        vm->setCurrentTool(c.tool);
        // The same pointer is expected after each switch: the shape tools reuse one section and
        // only show or hide its rows. A section rebuilt per tool would fail here and leave
        // `section` dangling for the lookups below.
        EXPECT_EQ(body.styleSection(), section);
        EXPECT_EQ(!rowLabelled(section, "Corner")->isHidden(), c.corner);
        EXPECT_EQ(!rowLabelled(section, "Sides")->isHidden(), c.sides);
        EXPECT_EQ(!rowLabelled(section, "Star")->isHidden(), c.star);
    }
}

TEST(StyleSections, SelectedShapeBlockForExactlyTheThreeShapeClasses) {
    const struct {
        LayerPtr layer;
        bool shown;
    } cases[] = {{test::rectLayer(), true}, {ellipseLayer(), true}, {polygonLayer(), true},
                 {test::arrowLayer(), false}, {test::highlighterLayer(test::kRed), false}};
    for (const auto& c : cases) {
        // A fresh model and body for each case, so that the layer under test is the only one there
        // and no earlier selection affects the block.
        auto vm = blankModel();
        vm->setCurrentTool(ToolKind::rect);
        ToolOptionsBody body(*vm);
        addSelected(*vm, c.layer);
        // The block is looked up by object name and exists even when it is not shown; only its
        // hidden flag differs between the cases.
        EXPECT_EQ(!body.styleSection()->findChild<QWidget*>("selectedShapeBlock")->isHidden(), c.shown);
    }
}

TEST(StyleSections, RotateIsOneStepPerDragAndPerTypedAngle) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::ellipse);
    ToolOptionsBody body(*vm);
    addSelected(*vm, ellipseLayer());
    NumericSliderRow* rotate = rowLabelled(body.styleSection(), "Rotate");
    ASSERT_NE(rotate, nullptr);
    // setSliderDown() emits the pressed and released signals, so the five value changes between
    // the two calls look like one drag. They must add up to a single undo step.
    rotate->slider()->setSliderDown(true);
    for (int i = 1; i <= 5; ++i)
        rotate->slider()->setValue(rotate->slider()->value() + 3);
    rotate->slider()->setSliderDown(false);
    EXPECT_EQ(vm->undoStack().size(), 1u);
    // A typed angle is a step of its own, which takes the history from 1 to 2. The row works in
    // degrees and the layer in radians: -45 is stored as -π/4, about -0.785.
    type(rotate, "-45");
    EXPECT_EQ(vm->undoStack().size(), 2u);
    EXPECT_NEAR(std::static_pointer_cast<const EllipseLayer>(vm->selectedLayer())->fields().rotation, -M_PI / 4, 1e-9);
}

TEST(StyleSections, RotationBeyondTheRangeShowsAsItIsAndIsNotWrittenBack) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::rect);
    ToolOptionsBody body(*vm);
    RectLayer::Fields f = std::static_pointer_cast<const RectLayer>(test::rectLayer())->fields();
    // The layer holds radians: 4.0 × 180 / π is 229.18, which the field shows rounded as 229.
    f.rotation = 4.0; // 229°, from a project saved elsewhere
    const LayerPtr layer = RectLayer::make(f);
    addSelected(*vm, layer);
    EXPECT_EQ(rowLabelled(body.styleSection(), "Rotate")->field()->text(), "229");
    // Filling the row from the layer must not count as an edit. Were the slider's limited value
    // sent back, the selected layer would be another object and the history would hold a step.
    EXPECT_EQ(vm->selectedLayer(), layer);
    EXPECT_TRUE(vm->undoStack().empty());
}

TEST(StyleSections, LineStyleOfTheLineToolShowsInTheArrowSection) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::line);
    ToolOptionsBody body(*vm);
    // Segment 2 is the dotted style. The line tool writes it to the arrow's line style, so both
    // tools share one value.
    body.styleSection()->findChild<LineStyleRow*>()->picker()->segment(2)->click();
    EXPECT_EQ(vm->styles()->arrowLineStyle(), ArrowLineStyle::dotted);
    vm->setCurrentTool(ToolKind::arrow);
    // Row and section are looked up again after the tool switch, so the check holds whether or not
    // the two tools share a section widget.
    EXPECT_EQ(body.styleSection()->findChild<LineStyleRow*>()->picker()->selection().toInt(),
              int(ArrowLineStyle::dotted));
}

TEST(StyleSections, SmoothCurvesChangesOnlyThePenStyle) {
    auto vm = blankModel();
    vm->setCurrentTool(ToolKind::pen);
    ToolOptionsBody body(*vm);
    // Taken before the click and compared as a whole afterwards, so a change to whichever arrow
    // value the snapshot holds would show, not just one to smoothing.
    const ToolStyleSnapshot arrowBefore = vm->styles()->normalizedToolStyle(ToolKind::arrow);
    QCheckBox* smooth = nullptr;
    for (QCheckBox* box : body.styleSection()->findChildren<QCheckBox*>())
        if (box->text() == "Smooth Curves")
            smooth = box;
    ASSERT_NE(smooth, nullptr);
    // The click below only turns smoothing off if it starts out on, so the starting state is
    // checked first.
    EXPECT_TRUE(smooth->isChecked());
    smooth->click();
    EXPECT_FALSE(vm->styles()->penSmoothCurves());
    EXPECT_EQ(vm->styles()->normalizedToolStyle(ToolKind::arrow), arrowBefore);
}

TEST(StyleSections, ArrowOverrideRowsShowTheirControlsAndHeadSizesFollowTheHeadStyle) {
    // No tool is set here: the test relies on the blank model starting on one whose section has
    // the arrow rows.
    auto vm = blankModel();
    ToolStyleState* s = vm->styles();
    ToolOptionsBody body(*vm);
    QWidget* section = body.styleSection();

    // Taken by position: findChildren() follows the order of the widget tree, so an OverrideRow
    // added ahead of this one would change which row is tested.
    auto* cap = section->findChildren<OverrideRow*>().at(0);
    EXPECT_FALSE(cap->placeholder()->isHidden());
    // While the override is off the placeholder stands in for the control. Switching it on stores
    // a real value at once, here the round cap, and the picker must show that same value.
    cap->toggle()->click();
    EXPECT_EQ(s->arrowLineCap(), LineCap::round);
    EXPECT_TRUE(cap->placeholder()->isHidden());
    EXPECT_EQ(overridePicker(cap)->selection().toInt(), int(LineCap::round));

    // Showing the outline rows with a stroke of 30 writes nothing; switching the width
    // on stores 30, shown as it is above the slider's 20.
    s->setStrokeWidth(30);
    EXPECT_TRUE(section->findChild<QWidget*>("headOutlineRows")->isHidden());
    // Also chosen by position among the section's checkboxes; a new checkbox placed before it
    // would shift the index.
    section->findChildren<QCheckBox*>().at(1)->click(); // "Outline Head"
    ASSERT_TRUE(s->arrowHeadOutline());
    EXPECT_FALSE(section->findChild<QWidget*>("headOutlineRows")->isHidden());
    // Outlining the head leaves the width unset. The optional gets a value only when its own
    // checkbox is switched on below.
    EXPECT_FALSE(s->arrowHeadOutlineWidth());
    CheckboxOverrideRows* width = checkboxRows(section, "Head Outline Width");
    width->toggle()->click();
    EXPECT_EQ(s->arrowHeadOutlineWidth(), 30);
    auto* widthRow = static_cast<NumericSliderRow*>(width->content());
    EXPECT_EQ(widthRow->field()->text(), "30.0");
    // The slider stops at its maximum while the field shows the true 30. The style is read once
    // more afterwards because a slider held at its limit could otherwise send 20 back over the
    // stored value.
    EXPECT_EQ(widthRow->slider()->value(), widthRow->slider()->maximum());
    EXPECT_EQ(s->arrowHeadOutlineWidth(), 30);

    const struct {
        ArrowHeadStyle heads;
        bool start, end;
    } sizes[] = {{ArrowHeadStyle::none, false, false},
                 {ArrowHeadStyle::start, true, false},
                 {ArrowHeadStyle::end, false, true},
                 {ArrowHeadStyle::both, true, true}};
    // Both size rows stay in view for each head style and are only disabled, so the section does
    // not change height as the style changes.
    for (const auto& c : sizes) {
        s->setArrowHeadStyle(c.heads);
        NumericSliderRow* start = rowLabelled(section, "Start size");
        NumericSliderRow* end = rowLabelled(section, "End size");
        EXPECT_FALSE(start->isHidden());
        EXPECT_FALSE(end->isHidden());
        EXPECT_EQ(start->isEnabled(), c.start);
        EXPECT_EQ(end->isEnabled(), c.end);
    }
}

TEST(StyleSections, ArrowWritesLeaveTheSelectedArrowAndTheHistoryAlone) {
    auto vm = blankModel();
    ToolOptionsBody body(*vm);
    const LayerPtr arrow = test::arrowLayer();
    addSelected(*vm, arrow);
    NumericSliderRow* width = rowLabelled(body.styleSection(), "Width");
    type(width, "13");
    // Four slider steps from 13 give 15, so one step is worth 0.5. The typed value and the slider
    // act on the same style width.
    width->slider()->setValue(width->slider()->value() + 4);
    EXPECT_EQ(vm->styles()->strokeWidth(), 15);
    // The arrow stays selected through both writes, yet it is the same object in the same list
    // with no undo step: here the width goes to the tool style only, unlike the highlighter
    // controls, which also restyle the selection.
    EXPECT_EQ(vm->selectedLayer(), arrow);
    EXPECT_EQ(vm->layers(), LayerList{arrow});
    EXPECT_TRUE(vm->undoStack().empty());
}

// A style adopted from a damaged project shows without being written back.
TEST(StyleSections, DamagedValuesShowWithoutBeingWrittenBack) {
    auto vm = blankModel();
    ToolStyleState* s = vm->styles();
    // Too large, not a number, infinite and negative: values that a clamp or a snap to a step
    // would alter if a row wrote back what it shows.
    s->setStrokeWidth(1e300);
    s->setHighlighterShape(HighlighterShape::rounded);
    s->setHighlighterCornerRadius(std::nan(""));
    s->setPolygonInnerRatio(std::numeric_limits<double>::infinity());
    s->setArrowHeadOutline(true);
    s->setArrowHeadOutlineWidth(-1e300);
    // The counter is connected after the values are set, so it sees only the writes made by
    // building the body and switching tools.
    int writes = 0;
    // Context object for the connections, which end when it is destroyed. Being declared after
    // `writes`, it goes first, so no lambda outlives the counter it refers to.
    QObject guard;
// The property list expands this once per style property, joining `name` and `Changed` into the
// signal to watch. A property added to the list is counted without a change here.
#define VESK_TEST_COUNT(Type, name, Name, init) \
    QObject::connect(s, &ToolStyleState::name##Changed, &guard, [&writes](const auto&) { ++writes; });
    VESK_TOOL_STYLE_PROPERTIES(VESK_TEST_COUNT)
#undef VESK_TEST_COUNT
    ToolOptionsBody body(*vm);
    for (ToolKind tool : {ToolKind::arrow, ToolKind::highlighter, ToolKind::polygon, ToolKind::pen, ToolKind::line})
        vm->setCurrentTool(tool);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(s->strokeWidth(), 1e300);
    // NaN is unequal to itself, so EXPECT_EQ could not show that the value survived.
    EXPECT_TRUE(std::isnan(*s->highlighterCornerRadius()));
}

// ----- Highlighter ---------------------------------------------------------------------

class HighlighterSection : public ::testing::Test {
protected:
    // The tool is set before the body is built, so each test begins with the highlighter section
    // already in place.
    void SetUp() override {
        vm = blankModel();
        vm->setCurrentTool(ToolKind::highlighter);
        body = std::make_unique<ToolOptionsBody>(*vm);
    }
    SegmentedPicker* shapes() const {
        return body->styleSection()->findChild<QWidget*>("highlighterShapeRow")->findChild<SegmentedPicker*>();
    }
    OptionalNumericRow* group(const char* name) const { return body->styleSection()->findChild<OptionalNumericRow*>(name); }
    // Needs a selected layer that is a highlighter, as neither is checked. A restyle replaces the
    // layer, so call this again after each change and don't hold on to the reference.
    const HighlighterLayer& selected() const { return static_cast<const HighlighterLayer&>(*vm->selectedLayer()); }
    // Each call adds one more layer and selects it; earlier ones stay in the model. `corner` left
    // out means the layer has no radius of its own.
    LayerPtr select(HighlighterShape shape, std::optional<double> corner = std::nullopt) {
        HighlighterLayer::Fields f;
        f.rect = {10, 10, 80, 20};
        f.color = test::kRed;
        f.shape = shape;
        f.cornerRadius = corner;
        LayerPtr layer = HighlighterLayer::make(f, {ShadowStyle::none, 1});
        addSelected(*vm, layer);
        return layer;
    }

    // Declared before `body` so that it is destroyed after it: the body is built on this model.
    std::unique_ptr<EditorVM> vm;
    std::unique_ptr<ToolOptionsBody> body;
};

TEST_F(HighlighterSection, ShapeRestylesTheSelectedHighlighterOnlyWhenItChanges) {
    shapes()->segment(2)->click(); // Ellipse, nothing selected
    EXPECT_EQ(vm->styles()->highlighterShape(), HighlighterShape::ellipse);
    EXPECT_TRUE(vm->undoStack().empty());

    // Puts the style back to rect first, so the next click on segment 0 changes neither the style
    // nor the new layer.
    shapes()->segment(0)->click();
    const LayerPtr original = select(HighlighterShape::rect);
    shapes()->segment(0)->click(); // the shape it has
    EXPECT_TRUE(vm->undoStack().empty());
    shapes()->segment(2)->click();
    ASSERT_EQ(vm->undoStack().size(), 1u);
    EXPECT_NE(vm->selectedLayer(), original);
    EXPECT_EQ(selected().fields().shape, HighlighterShape::ellipse);
    // Undo must bring back the original layer object itself, not an equal copy.
    vm->undo();
    EXPECT_EQ(vm->layers(), LayerList{original});
}

TEST_F(HighlighterSection, CornerAndThickGroupsFollowTheShapeAndRestyleOneStepEach) {
    EXPECT_TRUE(group("highlighterCornerRows")->isHidden());
    EXPECT_TRUE(group("highlighterThicknessRows")->isHidden());
    // The style is set directly and not through the picker, which shows that the groups follow the
    // style's own change signal.
    vm->styles()->setHighlighterShape(HighlighterShape::rounded);
    OptionalNumericRow* corner = group("highlighterCornerRows");
    EXPECT_FALSE(corner->isHidden());
    EXPECT_TRUE(group("highlighterThicknessRows")->isHidden());
    EXPECT_FALSE(corner->autoLabel()->isHidden());

    select(HighlighterShape::rounded);
    // Switching on stores 12 in the style and in the selected layer as one step; switching off
    // clears both as a second step.
    corner->toggle()->click();
    EXPECT_EQ(vm->styles()->highlighterCornerRadius(), 12);
    EXPECT_EQ(selected().fields().cornerRadius, 12);
    EXPECT_EQ(vm->undoStack().size(), 1u);
    corner->toggle()->click();
    EXPECT_FALSE(vm->styles()->highlighterCornerRadius());
    EXPECT_FALSE(selected().fields().cornerRadius);
    EXPECT_EQ(vm->undoStack().size(), 2u);

    // Within 0.01 of the layer's radius: the style changes, the layer does not.
    select(HighlighterShape::rounded, 12.004);
    // Counted after the new selection, so only the toggle is measured. It writes 12 to the style,
    // but the layer's 12.004 differs by 0.004 and is left as it is.
    const std::size_t steps = vm->undoStack().size();
    corner->toggle()->click();
    EXPECT_EQ(vm->styles()->highlighterCornerRadius(), 12);
    EXPECT_EQ(vm->undoStack().size(), steps);

    // A rect highlighter takes the radius and keeps its shape.
    select(HighlighterShape::rect);
    // The corner rows are in view because the style's shape is still rounded, although the
    // selected layer is a rect.
    type(corner->numericRow(), "20");
    EXPECT_EQ(selected().fields().cornerRadius, 20);
    EXPECT_EQ(selected().fields().shape, HighlighterShape::rect);
}

TEST_F(HighlighterSection, TypedCornerAndThicknessAreClampedAndSnapped) {
    vm->styles()->setHighlighterShape(HighlighterShape::rounded);
    vm->styles()->setHighlighterCornerRadius(12);
    NumericSliderRow* corner = group("highlighterCornerRows")->numericRow();
    // 50 is held to the upper limit of 40. A comma is read as the decimal sign, so "7,4" is 7.4
    // and snaps to 7. Text that is no number leaves the 7 in place.
    type(corner, "50");
    EXPECT_EQ(vm->styles()->highlighterCornerRadius(), 40);
    type(corner, "7,4");
    EXPECT_EQ(vm->styles()->highlighterCornerRadius(), 7);
    type(corner, "abc");
    EXPECT_EQ(vm->styles()->highlighterCornerRadius(), 7);

    vm->styles()->setHighlighterShape(HighlighterShape::underline);
    OptionalNumericRow* thick = group("highlighterThicknessRows");
    EXPECT_FALSE(thick->autoLabel()->isHidden());
    thick->toggle()->click();
    EXPECT_EQ(vm->styles()->highlighterUnderlineThickness(), 12);
    // The thickness has a lower limit of 1, so a typed 0 does not make the underline vanish.
    type(thick->numericRow(), "0");
    EXPECT_EQ(vm->styles()->highlighterUnderlineThickness(), 1);
    type(thick->numericRow(), "7,4");
    EXPECT_EQ(vm->styles()->highlighterUnderlineThickness(), 7);
}

TEST_F(HighlighterSection, OpacityDragIsOneStepPerValueThatUndoOneByOne) {
    select(HighlighterShape::rect);
    NumericSliderRow* opacity = rowLabelled(body->styleSection(), "Opacity");
    QSlider* slider = opacity->slider();
    slider->setSliderDown(true);
    // Ten moves of 0.05 lead from 1 down to 0.5. Unlike the rotate row, this drag leaves an undo
    // step for each value, hence the ten steps below.
    while (slider->value() > 8) // 1 → 0.5 in steps of 0.05
        slider->setValue(slider->value() - 1);
    slider->setSliderDown(false);
    EXPECT_NEAR(selected().opacity(), 0.5, 1e-9);
    ASSERT_EQ(vm->undoStack().size(), 10u);
    double last = selected().opacity();
    // Each undo must raise the opacity by exactly one 0.05. It is read from the layer list, so the
    // check does not depend on what undo leaves selected.
    while (!vm->undoStack().empty()) {
        vm->undo();
        const double now = static_cast<const HighlighterLayer&>(*vm->layers().front()).opacity();
        EXPECT_NEAR(now, last + 0.05, 1e-9);
        last = now;
    }
    EXPECT_NEAR(last, 1, 1e-9);

    // A typed value is one step, not one per keystroke.
    vm->setSelectedLayer(vm->layers().front());
    // The loop above emptied the history, so the single step found here belongs to the typed
    // value.
    type(opacity, "40");
    EXPECT_EQ(vm->undoStack().size(), 1u);
}

TEST_F(HighlighterSection, ASelectionThatLeftTheLayersChangesOnlyTheStyle) {
    const LayerPtr layer = select(HighlighterShape::rect);
    vm->removeLayerWithoutUndo(layer);
    vm->setSelectedLayer(layer); // still named as selected, gone from the layers
    // The style takes the new shape, but there is no layer to replace: the list must stay empty,
    // so the restyle may not put the removed layer back.
    shapes()->segment(3)->click();
    EXPECT_EQ(vm->styles()->highlighterShape(), HighlighterShape::underline);
    EXPECT_TRUE(vm->undoStack().empty());
    EXPECT_TRUE(vm->layers().empty());
}

// ----- Recent styles -------------------------------------------------------------------

TEST(RecentStylesRow, ShowsTheToolsStylesNewestFirstAndAppliesTheOneClicked) {
    auto vm = blankModel();
    ToolStyleState* s = vm->styles();
    ToolOptionsBody body(*vm);
    // Until a style is recorded there is no row at all, and its slot is hidden.
    EXPECT_EQ(body.recentRow(), nullptr);
    EXPECT_TRUE(body.recentSlot()->isHidden());

    std::vector<ToolStyleSnapshot> recorded;
    for (double width : {11.0, 13.0, 17.0}) {
        s->setStrokeWidth(width);
        s->recordRecentStyle(ToolKind::arrow);
        // Put in at the front, so the expected order is newest first: widths 17, 13, 11.
        recorded.insert(recorded.begin(), s->normalizedToolStyle(ToolKind::arrow));
    }
    ASSERT_NE(body.recentRow(), nullptr);
    const auto& tiles = body.recentRow()->tiles();
    ASSERT_EQ(tiles.size(), 3u);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i]->snapshot(), recorded[i]);

    // Moves the width off the recorded ones, so the click on the middle tile has a visible effect:
    // 4 becomes 13.
    s->setStrokeWidth(4);
    tiles[1]->click();
    EXPECT_EQ(s->strokeWidth(), 13);
    EXPECT_EQ(s->normalizedToolStyle(ToolKind::arrow), recorded[1]);

    // Step styles all count as built in: the step tool never shows the row.
    vm->setCurrentTool(ToolKind::step);
    s->recordRecentStyle(ToolKind::step);
    EXPECT_EQ(body.recentRow(), nullptr);
    EXPECT_TRUE(body.recentSlot()->isHidden());
}

} // namespace
} // namespace vesk
