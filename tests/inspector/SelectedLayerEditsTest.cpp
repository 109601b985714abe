// The controls that change the selected layer itself: the callout copies, the Rotate,
// Font Size, tail and anchor edits, and their undo steps, typed, dragged and clicked as a
// user does on the offscreen platform.
#include "InspectorFixtures.h"

#include "inspector/SelectedLayerEdits.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/SelectedCalloutRows.h"
#include "inspector/rows/SelectedLayerRows.h"
#include "layers/ArrowLayer.h"
#include "layers/StampLayer.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace selectedlayeredits_test {
namespace {

using namespace SelectedLayerEdits;
using test::addSelected;
using test::blankModel;

// Layers store rotation in radians while the rows show and take degrees, so the expected values
// are converted with this.
constexpr double kPi = 3.141592653589793;

// The hard shadow and the opacity of 0.7 are there to be found again on copies, which shows that
// an edit carries over more than the fields.
std::shared_ptr<const CalloutLayer> callout(QRectF rect = {100, 100, 200, 80}, double fontSize = 24) {
    CalloutLayer::Fields f;
    f.rect = rect;
    f.text = QStringLiteral("Hello");
    f.color = test::kBlue;
    f.fontSize = fontSize;
    f.shape = CalloutShape::roundedRect;
    return CalloutLayer::make(f, {ShadowStyle::hard, 0.7});
}

// Needs a selected callout: the reference cast throws std::bad_cast for another layer type. An
// edit puts a new layer in place of the old one, so call this again after each edit instead of
// keeping the reference.
const CalloutLayer& selectedCallout(const EditorVM& vm) {
    return dynamic_cast<const CalloutLayer&>(*vm.selectedLayer());
}

// After an undo nothing is selected: the one callout in the list.
const CalloutLayer& onlyCallout(const EditorVM& vm) { return dynamic_cast<const CalloutLayer&>(*vm.layers().at(0)); }

// Types `text` over the field's contents and presses Return, key by key as the user does.
void typeAndReturn(QLineEdit* field, const QString& text) {
    // With everything selected, the first character typed replaces the old contents instead of
    // joining them.
    field->selectAll();
    for (QChar c : text) {
        // The key code is 0 because QLineEdit inserts the event's text, so characters such as the
        // comma need no key of their own.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
    // Return makes the line edit emit editingFinished, and that is when the row commits what was
    // typed.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
}

// A mouse drag of the slider through `indices`, as the slider reports one.
void drag(QSlider* slider, std::initializer_list<int> indices) {
    // Pressing and releasing bracket the value changes, and the rows turn everything between the
    // two into one undo step. The indices are the slider's own integer positions, not degrees or
    // points.
    slider->setSliderDown(true);
    for (int index : indices)
        slider->setValue(index);
    slider->setSliderDown(false);
}

TEST(CalloutCopies, EachCopyIsANewUnlockedLayerButTheNoChangeCopies) {
    auto layer = callout();
    layer->setLocked(true);
    const auto turned = withRotation(*layer, 0);
    EXPECT_NE(turned, layer) << "the angle it has still makes a new object";
    EXPECT_FALSE(turned->isLocked());
    EXPECT_EQ(turned->shadow(), ShadowStyle::hard);
    EXPECT_EQ(turned->opacity(), 0.7);
    // Removing a tail and setting a font size take the shared pointer, since they may hand back
    // that same layer. Callers compare pointers to see that nothing changed and record no step.
    // Here the callout has no tail to remove.
    EXPECT_EQ(removingLastTail(layer), layer);
    // A difference of 0.004 counts as no change, while 30 makes a real copy.
    EXPECT_EQ(withFontSize(layer, 24.004), layer);
    EXPECT_EQ(withFontSize(layer, 30)->fields().fontSize, 30);
    // Automatic is stored as no anchor at all, so code that reads the field has to treat nullopt
    // as Auto.
    EXPECT_EQ(withTailAnchor(*layer, CalloutTailAnchor::automatic)->fields().tailAnchor, std::nullopt);
    EXPECT_EQ(withTailAnchor(*layer, CalloutTailAnchor::left)->fields().tailAnchor, CalloutTailAnchor::left);
}

// The group's rows on one selected callout.
class SelectedCallout : public ::testing::Test {
protected:
    // The callout is selected before the rows are built, so they start out showing it. Adding it
    // records no undo step, and the tests count their steps from 0.
    void SetUp() override {
        vm = blankModel(400, 300);
        addSelected(*vm, callout());
        rows = std::make_unique<SelectedCalloutRows>(*vm, state);
    }

    std::size_t steps() const { return vm->undoStack().size(); }

    // The rows are given the model and the state by reference, so they are declared last and
    // destroyed first.
    std::unique_ptr<EditorVM> vm;
    ToolOptionsState state;
    std::unique_ptr<SelectedCalloutRows> rows;
};

TEST_F(SelectedCallout, TailButtonsAddAtTheCornerAndRemoveOneStepEach) {
    EXPECT_FALSE(rows->removeTailButton()->isEnabled());
    rows->addTailButton()->click();
    // The new tail lands 40 px right of and below the callout's bottom right corner: (100 + 200 +
    // 40, 100 + 80 + 40) = (340, 220). A second one gets the same point, and the two are kept as
    // separate tails.
    EXPECT_EQ(selectedCallout(*vm).fields().tails, (std::vector<QPointF>{{340, 220}}));
    rows->addTailButton()->click();
    EXPECT_EQ(selectedCallout(*vm).fields().tails, (std::vector<QPointF>{{340, 220}, {340, 220}}));
    EXPECT_EQ(steps(), 2u);
    EXPECT_TRUE(rows->removeTailButton()->isEnabled());
    rows->removeTailButton()->click();
    rows->removeTailButton()->click();
    EXPECT_TRUE(selectedCallout(*vm).fields().tails.empty());
    EXPECT_FALSE(rows->removeTailButton()->isEnabled());
    EXPECT_EQ(steps(), 4u);
    // Without a tail the copy is the layer itself: nothing recorded.
    removeLastTailOfSelectedCallout(*vm);
    EXPECT_EQ(steps(), 4u);
}

TEST_F(SelectedCallout, TypedRotationsCommitOnReturnAsOneStepEach) {
    QLineEdit* field = rows->rotateRow()->field();
    struct Case {
        const char* typed;
        double degrees;
        std::size_t steps;
    };
    // The cases run on one callout and the step counts add up. "12,5" takes the comma as a decimal
    // point and rounds to 13, "400" is held at 180, and "abc" is refused, so angle and count stay
    // as the case before left them.
    for (const Case& c : {Case{"90", 90, 1}, Case{"12,5", 13, 2}, Case{"400", 180, 3}, Case{"abc", 180, 3}}) {
        typeAndReturn(field, c.typed);
        EXPECT_NEAR(selectedCallout(*vm).fields().rotation, c.degrees * kPi / 180, 1e-12) << c.typed;
        EXPECT_EQ(steps(), c.steps) << c.typed;
        // The field has to show the committed value, not the typed text: after "abc" it reads 180
        // again.
        EXPECT_EQ(field->text(), QString::number(c.degrees)) << c.typed;
    }
}

// Each keystroke written at once would leave a step at 9° on the way to 90°; the field
// commits what was typed, once.
TEST_F(SelectedCallout, TypingNinetyIsOneStepThatUndoesToZero) {
    QLineEdit* field = rows->rotateRow()->field();
    typeAndReturn(field, "90");
    EXPECT_EQ(steps(), 1u);
    // A second Return (or leaving the field) with nothing typed commits nothing more.
    emit field->editingFinished();
    EXPECT_EQ(steps(), 1u);
    vm->undo();
    EXPECT_EQ(onlyCallout(*vm).fields().rotation, 0);
}

TEST_F(SelectedCallout, ADragIsOneStepAndAStillPressIsNone) {
    QSlider* slider = rows->rotateRow()->slider();
    // Slider positions are offsets from its lower end, so the test counts from where 0° rests. One
    // position is one degree, and the last value of the drag, zero + 45, gives π/4.
    const int zero = slider->value();
    slider->setSliderDown(true);
    slider->setSliderDown(false);
    EXPECT_EQ(steps(), 0u);

    drag(slider, {zero + 10, zero + 30, zero + 45});
    EXPECT_NEAR(selectedCallout(*vm).fields().rotation, kPi / 4, 1e-12);
    EXPECT_EQ(steps(), 1u);
    // The state object outlives the rows, so the release has to clear the drag there.
    EXPECT_FALSE(state.calloutSlider.isDragging());
    vm->undo();
    EXPECT_EQ(onlyCallout(*vm).fields().rotation, 0);
}

TEST_F(SelectedCallout, RotationKeepsEverythingElseAndTheSelection) {
    addTailToSelectedCallout(*vm);
    setSelectedCalloutAnchor(*vm, CalloutTailAnchor::bottom);
    // A copy of the fields, because the rotation below replaces the selected layer.
    const CalloutLayer::Fields before = selectedCallout(*vm).fields();
    typeAndReturn(rows->rotateRow()->field(), "30");
    const CalloutLayer& turned = selectedCallout(*vm);
    EXPECT_EQ(vm->layers().size(), 1u);
    // The edit has to put the same new object in the list and in the selection. If the two
    // differed, the next edit would not find the selected layer in the list.
    EXPECT_EQ(vm->layers()[0], vm->selectedLayer());
    EXPECT_EQ(turned.fields().tails, before.tails);
    EXPECT_EQ(turned.fields().tailAnchor, CalloutTailAnchor::bottom);
    EXPECT_EQ(turned.fields().text, before.text);
    EXPECT_EQ(turned.fields().shape, before.shape);
    EXPECT_EQ(turned.fields().color, before.color);
    EXPECT_EQ(turned.shadow(), ShadowStyle::hard);
}

TEST_F(SelectedCallout, AnchorLeftThenAutoStoresNoneAndTheShownSegmentRecordsNothing) {
    SegmentedPicker* picker = rows->anchorPicker();
    // Segment 0 is Auto and segment 4 is Left. Auto is stored as nullopt, yet the picker still
    // reports "auto" as its selection.
    picker->segment(4)->click(); // Left
    EXPECT_EQ(selectedCallout(*vm).fields().tailAnchor, CalloutTailAnchor::left);
    picker->segment(0)->click(); // Auto
    EXPECT_EQ(selectedCallout(*vm).fields().tailAnchor, std::nullopt);
    EXPECT_EQ(picker->selection().toString(), QStringLiteral("auto"));
    EXPECT_EQ(steps(), 2u);
    picker->segment(0)->click();
    EXPECT_EQ(steps(), 2u);
}

// A callout from a damaged project: the field shows the lower bound, the slider rests at
// its end, and nothing is written back until the user moves the control. A turn past
// ±180° shows as it is.
TEST_F(SelectedCallout, RotationsOutsideTheRangeShowAsTheyAreAndAreNotRewritten) {
    // NaN falls to the lower bound and shows -180. 4 radians are 229.2°, shown as 229 and not cut
    // to 180.
    for (double radians : {std::numeric_limits<double>::quiet_NaN(), 4.0}) {
        CalloutLayer::Fields f = selectedCallout(*vm).fields();
        f.rotation = radians;
        const auto odd = CalloutLayer::make(f);
        // Replacing the layer this way records no step, so the zero at the end speaks for the rows
        // alone. The selection is set by hand, and refresh makes the rows read the new layer.
        vm->replaceLayer(vm->selectedLayer(), odd);
        vm->setSelectedLayer(odd);
        rows->refresh();
        const QString shown = std::isnan(radians) ? QStringLiteral("-180") : QStringLiteral("229");
        EXPECT_EQ(rows->rotateRow()->field()->text(), shown);
        // Compares pointers: had showing the value also written it back, another object would be
        // selected here.
        EXPECT_EQ(vm->selectedLayer(), odd);
    }
    EXPECT_EQ(steps(), 0u);
}

// The selected layer left the list between showing and clicking.
TEST_F(SelectedCallout, ALayerNoLongerInTheListIsLeftAlone) {
    // This pointer keeps the layer alive after it leaves the list, so it can be selected again
    // while the list stays empty.
    const LayerPtr shown = vm->selectedLayer();
    vm->removeLayerWithoutUndo(shown);
    vm->setSelectedLayer(shown);
    rows->addTailButton()->click();
    typeAndReturn(rows->rotateRow()->field(), "45");
    setCalloutFontSize(*vm, state, 40);
    EXPECT_EQ(vm->selectedLayer(), shown);
    EXPECT_TRUE(vm->layers().empty());
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(vm->styles()->fontSize(), 40) << "the style write still happens";
}

// "Add Tail" has no limit.
TEST_F(SelectedCallout, ManyTailsAreAllKept) {
    for (int i = 0; i < 200; ++i)
        addTailToSelectedCallout(*vm);
    EXPECT_EQ(selectedCallout(*vm).fields().tails.size(), 200u);
    // The limit drops old steps, not edits: all 200 tails are there, but undo can take back only
    // the last 50.
    EXPECT_EQ(steps(), 50u) << "the history keeps its newest 50";
}

std::shared_ptr<const StampLayer> stamp(bool flipV = false) {
    StampLayer::Fields f;
    f.center = {50, 50};
    f.symbolName = QStringLiteral("star.fill");
    f.flipV = flipV;
    return StampLayer::make(f);
}

// The shape Rotate row has nothing to turn on an arrow, which is what its case below relies on.
LayerPtr arrow() {
    ArrowLayer::Fields f;
    f.start = {10, 10};
    f.end = {90, 60};
    return ArrowLayer::make(f);
}

TEST(SelectedLayerRows, RotateFontSizeAndFlipEditsAsOneStepEach) {
    // `act` does the edit on a fresh model, `steps` is the size of the undo stack afterwards, and
    // `check` looks at the model last. An undo inside `act` takes its step off the count again.
    struct Case {
        const char* name;
        std::function<void(EditorVM&, ToolOptionsState&, QWidget*)> act;
        std::size_t steps;
        std::function<void(EditorVM&)> check;
    };
    const std::vector<Case> cases{
        {"rectangle typed 90, then undone",
         [](EditorVM& vm, ToolOptionsState& s, QWidget* host) {
             addSelected(vm, test::rectLayer());
             typeAndReturn(shapeRotateRow(vm, s, host)->field(), "90");
             // Checked before the undo, because a typed value that did nothing would also end with
             // no step and a rotation of 0.
             EXPECT_NEAR(selectedShapeRotationDegrees(vm), 90, 1e-9);
             vm.undo();
         },
         0, [](EditorVM& vm) { EXPECT_EQ(dynamic_cast<const RectLayer&>(*vm.layers()[0]).fields().rotation, 0); }},
        {"stamp dragged 0 to 30",
         [](EditorVM& vm, ToolOptionsState& s, QWidget* host) {
             addSelected(vm, stamp());
             QSlider* slider = stampRotateRow(vm, s, host)->slider();
             // Both positions are worked out before the drag begins, so they count from the 0°
             // position and the drag ends at 30°, not 40°.
             drag(slider, {slider->value() + 10, slider->value() + 30});
         },
         1, [](EditorVM& vm) { EXPECT_NEAR(selectedStampRotationDegrees(vm), 30, 1e-9); }},
        {"a drag that reports no value",
         [](EditorVM& vm, ToolOptionsState& s, QWidget*) {
             addSelected(vm, stamp());
             // The start and the end of a drag are reported with no value between them, as for a
             // press without a move, and that must leave no step.
             stampRotationSliderEditingChanged(vm, s, true);
             stampRotationSliderEditingChanged(vm, s, false);
         },
         0, [](EditorVM&) {}},
        {"an arrow under the shape Rotate row",
         [](EditorVM& vm, ToolOptionsState& s, QWidget* host) {
             addSelected(vm, arrow());
             NumericSliderRow* row = shapeRotateRow(vm, s, host);
             // The row shows 0 for a layer it cannot turn, and both typing and dragging have to
             // leave the undo stack empty.
             EXPECT_EQ(row->field()->text(), QStringLiteral("0"));
             typeAndReturn(row->field(), "45");
             drag(row->slider(), {10});
         },
         0, [](EditorVM& vm) { EXPECT_EQ(selectedShapeRotationDegrees(vm), 0); }},
        {"stamp with flipV flipped horizontally",
         [](EditorVM& vm, ToolOptionsState&, QWidget*) {
             addSelected(vm, stamp(true));
             applySelectedStampFlip(vm, true, true);
         },
         1,
         [](EditorVM& vm) {
             // flipV was set beforehand and has to survive the horizontal flip.
             const auto& f = dynamic_cast<const StampLayer&>(*vm.selectedLayer()).fields();
             EXPECT_TRUE(f.flipH);
             EXPECT_TRUE(f.flipV);
         }},
        {"callout of 24 set to 24.004",
         [](EditorVM& vm, ToolOptionsState& s, QWidget*) {
             addSelected(vm, callout());
             setCalloutFontSize(vm, s, 24.004);
         },
         0,
         [](EditorVM& vm) {
             // The style takes the exact value even though the layer treats it as no change and
             // keeps its 24.
             EXPECT_EQ(vm.styles()->fontSize(), 24.004);
             EXPECT_EQ(dynamic_cast<const CalloutLayer&>(*vm.selectedLayer()).fields().fontSize, 24);
         }},
        {"callout of 24 typed 30",
         [](EditorVM& vm, ToolOptionsState& s, QWidget* host) {
             addSelected(vm, callout());
             typeAndReturn(calloutFontSizeRow(vm, s, host)->field(), "30");
         },
         1,
         [](EditorVM& vm) {
             EXPECT_EQ(vm.styles()->fontSize(), 30);
             EXPECT_EQ(dynamic_cast<const CalloutLayer&>(*vm.selectedLayer()).fields().fontSize, 30);
         }},
        {"no callout, Font Size typed 40",
         [](EditorVM& vm, ToolOptionsState& s, QWidget* host) {
             addSelected(vm, test::rectLayer());
             // With a rectangle selected there is no callout to edit, so the size goes to the
             // style alone and no step is recorded.
             typeAndReturn(calloutFontSizeRow(vm, s, host)->field(), "40");
         },
         0, [](EditorVM& vm) { EXPECT_EQ(vm.styles()->fontSize(), 40); }},
        {"the rotation the rectangle has, outside a drag",
         [](EditorVM& vm, ToolOptionsState&, QWidget*) {
             addSelected(vm, test::rectLayer());
             // Unlike the font size, the rotation is not compared with the old one: setting 0 on
             // an unturned rectangle still makes a copy and records a step.
             EXPECT_TRUE(applySelectedShapeRotation(vm, true, 0));
         },
         1, [](EditorVM&) {}},
        {"a locked rectangle rotated",
         [](EditorVM& vm, ToolOptionsState&, QWidget*) {
             const LayerPtr rect = test::rectLayer();
             // A lock does not stop this edit. The copy that takes the rectangle's place is
             // unlocked, in the list as well as in the selection.
             rect->setLocked(true);
             addSelected(vm, rect);
             EXPECT_TRUE(applySelectedShapeRotation(vm, true, kPi));
         },
         1,
         [](EditorVM& vm) {
             EXPECT_FALSE(vm.selectedLayer()->isLocked());
             EXPECT_EQ(vm.layers()[0], vm.selectedLayer());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = blankModel();
        ToolOptionsState state;
        // The rows are created with this widget as their host and go with it. It is declared after
        // the model and the state, so it is destroyed before them.
        QWidget host;
        c.act(*vm, state, &host);
        EXPECT_EQ(vm->undoStack().size(), c.steps);
        c.check(*vm);
    }
}

// The Font Size drag shares the callout pair with Rotate: the whole drag is one step.
TEST(SelectedLayerRows, AFontSizeDragIsOneStep) {
    auto vm = blankModel();
    ToolOptionsState state;
    addSelected(*vm, callout());
    // Without a host nothing else owns the row, so the test holds it itself and lets it go before
    // the model and the state.
    std::unique_ptr<NumericSliderRow> row(calloutFontSizeRow(*vm, state));
    QSlider* slider = row->slider();
    // One position is two points, so the drag passes 26 and ends at 30. The undo has to return to
    // 24, not to the 26 on the way.
    drag(slider, {slider->value() + 1, slider->value() + 3});
    EXPECT_EQ(dynamic_cast<const CalloutLayer&>(*vm->selectedLayer()).fields().fontSize, 30);
    EXPECT_EQ(vm->undoStack().size(), 1u);
    vm->undo();
    EXPECT_EQ(dynamic_cast<const CalloutLayer&>(*vm->layers()[0]).fields().fontSize, 24);
}

} // namespace
} // namespace selectedlayeredits_test
} // namespace vesk
