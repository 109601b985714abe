/*
 * Connects the spotlight's dim colour controls and the simplify colour controls to the shared tool
 * style. The dim switch has no flag of its own: an absent colour is the off state, so switch, well
 * and presets all work on one optional. The simplify controls share the stroke colour.
 */
#include "inspector/EffectPanelWrites.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ColorMatching.h"

namespace vesk {

bool isDimColorOn(const EditorVM& vm) { return vm.styles()->spotlightDimColor().has_value(); }

void setDimColorOn(EditorVM& vm, bool on) {
    ToolStyleState* s = vm.styles();
    if (!on) {
        s->setSpotlightDimColor(std::nullopt);
        return;
    }
    s->setSpotlightDimColor(s->spotlightDimColor().value_or(kDimColorPresets[0]));
}

CodableColor dimColorWellColor(const EditorVM& vm) {
    return vm.styles()->spotlightDimColor().value_or(kDimColorPresets[0]);
}

// Storing a colour fills the optional, so a pick from the well also turns the dim switch on.
void setDimColorFromWell(EditorVM& vm, const CodableColor& color) {
    vm.styles()->setSpotlightDimColor(color.withAlpha(1));
}

void pickDimColorPreset(EditorVM& vm, const CodableColor& preset) { vm.styles()->setSpotlightDimColor(preset); }

bool isSimplifySwatchSelected(const EditorVM& vm, const CodableColor& swatch) {
    return isNearlyEqual(swatch, vm.styles()->strokeColor());
}

void pickSimplifySwatch(EditorVM& vm, const CodableColor& swatch) { vm.styles()->setStrokeColor(swatch); }

CodableColor simplifyWellColor(const EditorVM& vm) { return vm.styles()->strokeColor().withAlpha(1); }

void setSimplifyColorFromPicker(EditorVM& vm, const CodableColor& color) {
    vm.styles()->setStrokeColor(color.withAlpha(1));
}

} // namespace vesk
