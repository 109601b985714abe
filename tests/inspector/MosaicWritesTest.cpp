// What each control of the mosaic section writes: the tool style, the DIY view state, and
// the selected mosaic restyled in at most one undo step.
#include "InspectorFixtures.h"

#include "inspector/MosaicWrites.h"
#include "inspector/ToolOptionsState.h"
#include "layers/MosaicLayer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

namespace vesk {
namespace {

// The one intensity field serves every style: the cases read it back as the block size of a
// pixelate mosaic, the blur radius of a gaussian one and the amount of a solid one.
LayerPtr mosaic(MosaicStyle style, double intensity, MosaicShape shape = MosaicShape::rect,
                CodableColor solid = {0, 0, 0, 1}) {
    MosaicLayer::Fields f;
    f.rect = {20, 20, 100, 60};
    f.style = style;
    f.intensity = intensity;
    f.solidColor = solid;
    f.shape = shape;
    return MosaicLayer::make(f);
}

// The cast is unchecked, so there must be a selection and it must be a mosaic; the case without a
// selection reads only the tool and the DIY state.
const MosaicLayer::Fields& selectedFields(const EditorVM& vm) {
    return static_cast<const MosaicLayer&>(*vm.selectedLayer()).fields();
}

// Each case gets a model and a state of its own, so no tool value leaks from one case into the
// next.
TEST(MosaicWrites, EachOperationWritesTheToolAndRestylesTheSelectionOnce) {
    struct Case {
        const char* name;
        std::function<LayerPtr()> selected; // null: nothing selected
        // Runs after the layer is selected, so an undo step taken here counts in steps too.
        std::function<void(EditorVM&, ToolOptionsState&)> setUp;
        std::function<void(EditorVM&, ToolOptionsState&)> act;
        // The size of the whole undo stack at the end. Adding the selected layer takes no step, or
        // the cases that have a layer and expect 0 would fail.
        std::size_t steps;
        std::function<void(const EditorVM&, const ToolOptionsState&)> check;
    };
    const auto none = [](EditorVM&, ToolOptionsState&) {};
    const Case cases[] = {
        {"block size without selection", nullptr, none,
         [](EditorVM& vm, ToolOptionsState& st) {
             // Starting from gaussian proves that writing a block size also switches the tool to
             // pixelate.
             vm.styles()->setMosaicStyle(MosaicStyle::gaussian);
             // 12.4 rounds to 12, and both the tool and the DIY state must hold the rounded value,
             // not the raw one.
             applyMosaicBlockSize(vm, st, 12.4);
         },
         0,
         [](const EditorVM& vm, const ToolOptionsState& st) {
             EXPECT_EQ(vm.styles()->mosaicStyle(), MosaicStyle::pixelate);
             EXPECT_EQ(vm.styles()->mosaicBlockSize(), 12);
             EXPECT_EQ(st.mosaicDIYBlockSize(), std::optional<double>(12));
             EXPECT_EQ(st.activeMosaicDIYStyle(), std::optional<MosaicStyle>(MosaicStyle::pixelate));
         }},
        {"pixelate on a gaussian mosaic takes the tool's block size",
         [] { return mosaic(MosaicStyle::gaussian, 10); }, none,
         [](EditorVM& vm, ToolOptionsState&) {
             // 22 differs from the layer's 10, so the intensity shows which of the two the restyle
             // used. The tool setter alone takes no step; the single step comes from the style.
             vm.styles()->setMosaicBlockSize(22);
             applyMosaicStyle(vm, MosaicStyle::pixelate);
         },
         1,
         [](const EditorVM& vm, const ToolOptionsState&) {
             EXPECT_EQ(selectedFields(vm).style, MosaicStyle::pixelate);
             EXPECT_EQ(selectedFields(vm).intensity, 22);
         }},
        {"the same style and values take no step", [] { return mosaic(MosaicStyle::pixelate, 14); }, none,
         [](EditorVM& vm, ToolOptionsState&) { applyMosaicStyle(vm, MosaicStyle::pixelate); }, 0, nullptr},
        {"a half-transparent solid colour is stored opaque, amount 0",
         [] { return mosaic(MosaicStyle::pixelate, 14); }, none,
         [](EditorVM& vm, ToolOptionsState&) { applyMosaicSolidColor(vm, {1, 0, 0, 0.5}); }, 1,
         [](const EditorVM& vm, const ToolOptionsState&) {
             EXPECT_EQ(vm.styles()->mosaicSolidColor(), (CodableColor{1, 0, 0, 1}));
             // Only the layer turns solid; the tool takes the colour but keeps its own style.
             EXPECT_EQ(vm.styles()->mosaicStyle(), MosaicStyle::pixelate);
             EXPECT_EQ(selectedFields(vm).style, MosaicStyle::solid);
             EXPECT_EQ(selectedFields(vm).solidColor, (CodableColor{1, 0, 0, 1}));
             // The 14 was a block size and means nothing to a solid fill, so a change of style to
             // solid starts at 0. A mosaic that is solid already keeps its amount, as the next
             // case shows.
             EXPECT_EQ(selectedFields(vm).intensity, 0);
         }},
        {"a transparent colour on a solid mosaic keeps its amount",
         [] { return mosaic(MosaicStyle::solid, 5, MosaicShape::rect, {0, 0, 1, 1}); }, none,
         [](EditorVM& vm, ToolOptionsState&) { applyMosaicSolidColor(vm, {0, 1, 0, 0}); }, 1,
         [](const EditorVM& vm, const ToolOptionsState&) {
             // Even alpha 0 becomes 1: only the red, green and blue of the picked colour count.
             EXPECT_EQ(selectedFields(vm).solidColor, (CodableColor{0, 1, 0, 1}));
             EXPECT_EQ(selectedFields(vm).intensity, 5);
         }},
        {"corner on gives 12 in one step", [] { return mosaic(MosaicStyle::pixelate, 14, MosaicShape::roundedRect); },
         none, [](EditorVM& vm, ToolOptionsState&) { applyMosaicCornerOverride(vm, true); }, 1,
         [](const EditorVM& vm, const ToolOptionsState&) {
             EXPECT_EQ(vm.styles()->mosaicCornerRadius(), std::optional<double>(12));
             EXPECT_EQ(selectedFields(vm).cornerRadius, std::optional<double>(12));
         }},
        {"corner off makes it automatic", [] { return mosaic(MosaicStyle::pixelate, 14, MosaicShape::roundedRect); },
         [](EditorVM& vm, ToolOptionsState&) { applyMosaicCornerOverride(vm, true); },
         [](EditorVM& vm, ToolOptionsState&) { applyMosaicCornerOverride(vm, false); }, 2,
         [](const EditorVM& vm, const ToolOptionsState&) {
             // An empty radius means automatic, which differs from a radius of 0. The two steps
             // are the switch on in setUp and the switch off in act.
             EXPECT_EQ(vm.styles()->mosaicCornerRadius(), std::nullopt);
             EXPECT_EQ(selectedFields(vm).cornerRadius, std::nullopt);
         }},
        {"the shape picker applies the tool's corner", [] { return mosaic(MosaicStyle::pixelate, 14); },
         [](EditorVM& vm, ToolOptionsState&) { vm.styles()->setMosaicCornerRadius(7); },
         [](EditorVM& vm, ToolOptionsState&) { applyMosaicShape(vm, MosaicShape::roundedRect); }, 1,
         [](const EditorVM& vm, const ToolOptionsState&) {
             // Shape and radius arrive together in one step: the 7 was set on the tool alone and
             // reached the layer only through the shape picker.
             EXPECT_EQ(selectedFields(vm).shape, MosaicShape::roundedRect);
             EXPECT_EQ(selectedFields(vm).cornerRadius, std::optional<double>(7));
             EXPECT_EQ(selectedFields(vm).intensity, 14);
         }},
        {"halves round away from zero", [] { return mosaic(MosaicStyle::gaussian, 3); }, none,
         [](EditorVM& vm, ToolOptionsState& st) {
             // The layer goes from 3 to 8 and then from 8 to 7, hence two steps. 7.5 rounds up to
             // 8, while 7.49 falls to 7.
             applyMosaicBlurRadius(vm, st, 7.5);
             EXPECT_EQ(vm.styles()->blurRadius(), 8);
             applyMosaicBlurRadius(vm, st, 7.49);
         },
         2,
         [](const EditorVM& vm, const ToolOptionsState& st) {
             EXPECT_EQ(vm.styles()->blurRadius(), 7);
             EXPECT_EQ(selectedFields(vm).intensity, 7);
             EXPECT_EQ(st.activeMosaicDIYStyle(), std::optional<MosaicStyle>(MosaicStyle::gaussian));
         }},
        {"a value that is not finite changes nothing", [] { return mosaic(MosaicStyle::pixelate, 14); }, none,
         [](EditorVM& vm, ToolOptionsState& st) {
             applyMosaicBlockSize(vm, st, std::numeric_limits<double>::quiet_NaN());
             applyMosaicCornerRadius(vm, std::numeric_limits<double>::infinity());
         },
         0,
         [](const EditorVM& vm, const ToolOptionsState& st) {
             // Nothing was written, so 14 is also the block size of a blank model. That is why the
             // case with the same style and values, whose layer has 14 too, takes no step.
             EXPECT_EQ(vm.styles()->mosaicBlockSize(), 14);
             // Still unset: a rejected value must not mark the DIY style as used either.
             EXPECT_EQ(st.mosaicDIYBlockSize(), std::nullopt);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = test::blankModel();
        ToolOptionsState state;
        // An empty std::function tests false, so nullptr in the table means that no layer is
        // added.
        if (c.selected)
            test::addSelected(*vm, c.selected());
        c.setUp(*vm, state);
        c.act(*vm, state);
        EXPECT_EQ(vm->undoStack().size(), c.steps);
        if (c.check)
            c.check(*vm, state);
    }
}

// The layer starts at 14, so only values that round to something other than the current intensity
// may add a step.
TEST(MosaicWrites, ABlockSizeDragTakesOneStepPerDistinctWholeValue) {
    auto vm = test::blankModel();
    ToolOptionsState state;
    test::addSelected(*vm, mosaic(MosaicStyle::pixelate, 14));
    // The slider's values as a drag reports them: 14.2 and 14.4 round to what the layer has.
    for (double v : {14.2, 14.4, 14.6, 15.1, 15.4, 16.0, 16.49, 17.5})
        applyMosaicBlockSize(*vm, state, v);
    // 14.6 gives 15, which 15.1 and 15.4 repeat; 16.0 gives 16, which 16.49 repeats; 17.5 gives
    // 18.
    EXPECT_EQ(vm->undoStack().size(), 3u); // 15, 16, 18
    EXPECT_EQ(selectedFields(*vm).intensity, 18);
}

} // namespace
} // namespace vesk
