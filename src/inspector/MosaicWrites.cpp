/*
 * Carries the mosaic rows' edits into the tool style and then to the selected mosaic. Each edit
 * passes on just the fields it concerns. A corner radius may be unset as a real setting, so
 * applyCornerRadius tells "set it to automatic" from "leave it alone". The block size and blur
 * rows also record their amount as the DIY one.
 */
#include "inspector/MosaicWrites.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/SmartScanActions.h"
#include "inspector/ToolOptionsState.h"

#include <cmath>

namespace vesk {

double mosaicAmount(const EditorVM& vm, MosaicStyle style) { return SmartScanActions::mosaicAmount(*vm.styles(), style); }

void applyMosaicStyle(EditorVM& vm, MosaicStyle style) {
    ToolStyleState* s = vm.styles();
    s->setMosaicStyle(style);
    // The amount is looked up for the new style, so a switch to gaussian sends the blur radius and
    // not the block size.
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{
        .style = style,
        .amount = mosaicAmount(vm, style),
        .solidColor = s->mosaicSolidColor(),
        .shape = s->mosaicShape(),
        .cornerRadius = s->mosaicCornerRadius(),
        .applyCornerRadius = true,
    });
}

void applyMosaicShape(EditorVM& vm, MosaicShape shape) {
    ToolStyleState* s = vm.styles();
    s->setMosaicShape(shape);
    // Style and amount are left out, so a shape change does not push the tool's current amount
    // onto the layer.
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{
        .shape = shape,
        .cornerRadius = s->mosaicCornerRadius(),
        .applyCornerRadius = true,
    });
}

void applyMosaicBlockSize(EditorVM& vm, ToolOptionsState& state, double value) {
    // Stops before any write, since rounding would let NaN or infinity through to the style and
    // the DIY state.
    if (!std::isfinite(value))
        return;
    // std::round takes halves away from zero: 7.5 is 8, 7.49 is 7.
    const double n = std::round(value);
    ToolStyleState* s = vm.styles();
    s->setMosaicStyle(MosaicStyle::pixelate);
    s->setMosaicBlockSize(n);
    state.setMosaicDIYBlockSize(n);
    // Marks the DIY tile as the active one even when the value equals a preset: entering 14 marks
    // DIY 14, not the preset 14.
    state.setActiveMosaicDIYStyle(MosaicStyle::pixelate);
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{.style = MosaicStyle::pixelate, .amount = n});
}

void applyMosaicBlurRadius(EditorVM& vm, ToolOptionsState& state, double value) {
    if (!std::isfinite(value))
        return;
    const double n = std::round(value);
    ToolStyleState* s = vm.styles();
    s->setMosaicStyle(MosaicStyle::gaussian);
    s->setBlurRadius(n);
    state.setMosaicDIYBlurRadius(n);
    state.setActiveMosaicDIYStyle(MosaicStyle::gaussian);
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{.style = MosaicStyle::gaussian, .amount = n});
}

void applyMosaicSolidColor(EditorVM& vm, const CodableColor& color) {
    // Alpha needs no check because it is replaced by 1 below.
    if (!std::isfinite(color.r) || !std::isfinite(color.g) || !std::isfinite(color.b))
        return;
    // A see-through fill would uncover what the mosaic hides.
    const CodableColor opaque{color.r, color.g, color.b, 1};
    vm.styles()->setMosaicSolidColor(opaque);
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{.style = MosaicStyle::solid, .solidColor = opaque});
}

// Switching on writes the first value whatever radius was set before; switching off stores an
// unset radius.
void applyMosaicCornerOverride(EditorVM& vm, bool on) {
    const std::optional<double> radius = on ? std::optional<double>(kMosaicCornerFirstValue) : std::nullopt;
    vm.styles()->setMosaicCornerRadius(radius);
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{.cornerRadius = radius, .applyCornerRadius = true});
}

void applyMosaicCornerRadius(EditorVM& vm, double radius) {
    if (!std::isfinite(radius))
        return;
    // Stored as given, without the rounding that block size and blur radius get.
    vm.styles()->setMosaicCornerRadius(radius);
    vm.updateSelectedMosaic(EditorVM::MosaicRestyle{.cornerRadius = radius, .applyCornerRadius = true});
}

} // namespace vesk
