#include "inspector/CutOutPanelModel.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Beeper.h"
#include "inspector/ToolOptionsState.h"
#include "layers/CutOutLayer.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

bool within(double a, double b) { return std::abs(a - b) < 0.01; }

void writeToolStyle(EditorVM& vm, const CutOutValues& v) {
    ToolStyleState* styles = vm.styles();
    styles->setCutOutOrientation(v.orientation);
    styles->setCutOutEdgeStyle(v.edgeStyle);
    styles->setCutOutEdgeDensity(v.density);
    styles->setCutOutEdgeDepth(v.depth);
}

void storeCustom(ToolOptionsState& state, const CutOutValues& v) {
    state.setCutOutDIYOrientation(v.orientation);
    state.setCutOutDIYEdgeStyle(v.edgeStyle);
    state.setCutOutDIYDensity(v.density);
    state.setCutOutDIYDepth(v.depth);
}

// Steps 2 to 4 of both tile actions, once the tool style is written.
void applyToSelection(EditorVM& vm, const CutOutValues& v, Beeper& beeper) {
    const CutOutLayer* layer = selectedCutOut(vm);
    if (!layer)
        return;
    if (v.edgeStyle != CutOutEdgeStyle::straight) {
        vm.updateSelectedCutOut(v.orientation, v.edgeStyle, v.density, v.depth);
        return;
    }
    const QRectF band = straightCutBand(*layer, v.orientation, vm.canvasRect());
    // A band the editor cannot cut (off the image, thinner than 6 pixels once clipped, or
    // a picture that will not render) changes nothing; the user hears that the click did
    // not take instead of being left to guess.
    if (band.isEmpty()) {
        beeper.beep();
        return;
    }
    // The straight cut takes the selected cut-out's place, so that layer's own torn or
    // wavy edge must not be flattened into the picture first: its rims reach past the
    // band and would stay behind as transparent slivers on both sides of the seam. It
    // leaves the list for the cut, and the undo step still brings it back.
    const LayerPtr selected = vm.selectedLayer();
    EditorVM::Snapshot before = vm.makeSnapshot();
    LayerList others = before.layers;
    std::erase(others, selected);
    vm.setLayers(others);
    if (!vm.applyCutOut(v.orientation, CutOutEdgeStyle::straight, band, v.density, v.depth)) {
        vm.setLayers(before.layers);
        vm.setSelectedLayer(selected);
        beeper.beep();
        return;
    }
    std::vector<EditorVM::Snapshot> history = vm.undoStack();
    if (!history.empty()) {
        history.back() = std::move(before);
        vm.setUndoStack(std::move(history));
    }
}

void setPattern(EditorVM& vm, ToolOptionsState& state, std::optional<double> density, std::optional<double> depth) {
    if (density)
        vm.styles()->setCutOutEdgeDensity(*density);
    if (depth)
        vm.styles()->setCutOutEdgeDepth(*depth);
    vm.updateSelectedCutOut(std::nullopt, std::nullopt, density, depth);
    const CutOutValues current = currentCutOutValues(vm);
    if (current.edgeStyle == CutOutEdgeStyle::straight)
        return;
    storeCustom(state, {current.orientation, current.edgeStyle, density.value_or(current.density),
                        depth.value_or(current.depth)});
}

} // namespace

const std::array<CutOutValues, 8>& cutOutPresets() {
    using O = CutOutOrientation;
    using S = CutOutEdgeStyle;
    static const std::array<CutOutValues, 8> presets{{
        {O::horizontal, S::straight, 2.1, 1},
        {O::horizontal, S::torn, 2.1, 1},
        {O::horizontal, S::zigzag, 2.1, 1},
        {O::horizontal, S::wave, 2.1, 1},
        {O::vertical, S::straight, 2.1, 1},
        {O::vertical, S::torn, 2.1, 1},
        {O::vertical, S::zigzag, 2.1, 1},
        {O::vertical, S::wave, 2.1, 1},
    }};
    return presets;
}

const CutOutLayer* selectedCutOut(const EditorVM& vm) { return dynamic_cast<const CutOutLayer*>(vm.selectedLayer().get()); }

CutOutValues currentCutOutValues(const EditorVM& vm) {
    if (const CutOutLayer* layer = selectedCutOut(vm)) {
        const CutOutLayer::Fields& f = layer->fields();
        return {f.orientation, f.edgeStyle, f.density, f.depth};
    }
    const ToolStyleState* s = vm.styles();
    return {s->cutOutOrientation(), s->cutOutEdgeStyle(), s->cutOutEdgeDensity(), s->cutOutEdgeDepth()};
}

bool isCutOutPresetSelected(const CutOutValues& preset, const CutOutValues& current) {
    if (preset.orientation != current.orientation || preset.edgeStyle != current.edgeStyle)
        return false;
    return preset.edgeStyle == CutOutEdgeStyle::straight ||
           (within(preset.density, current.density) && within(preset.depth, current.depth));
}

bool isCutOutCustomSelected(const CutOutValues& custom, const CutOutValues& current) {
    return custom.orientation == current.orientation && custom.edgeStyle == current.edgeStyle &&
           within(custom.density, current.density) && within(custom.depth, current.depth);
}

std::optional<CutOutValues> cutOutCustomPreset(const ToolOptionsState& state) {
    if (!state.cutOutDIYOrientation() || !state.cutOutDIYEdgeStyle() || !state.cutOutDIYDensity() ||
        !state.cutOutDIYDepth())
        return std::nullopt;
    return CutOutValues{*state.cutOutDIYOrientation(), *state.cutOutDIYEdgeStyle(), *state.cutOutDIYDensity(),
                        *state.cutOutDIYDepth()};
}

QRectF straightCutBand(const CutOutLayer& layer, CutOutOrientation orientation, const QRectF& canvasRect) {
    const QRectF r = layer.fields().rect.normalized();
    const QRectF& c = canvasRect;
    // The thickness is measured across the layer's own band, whichever way the cut goes.
    const double t = layer.fields().orientation == CutOutOrientation::horizontal ? r.height() : r.width();
    QRectF band;
    if (orientation == CutOutOrientation::horizontal) {
        const double thick = std::min(c.height(), std::max(kStraightCutMinThickness, t));
        band = QRectF(c.left(), r.center().y() - thick / 2, c.width(), thick);
    } else {
        const double thick = std::min(c.width(), std::max(kStraightCutMinThickness, t));
        band = QRectF(r.center().x() - thick / 2, c.top(), thick, c.height());
    }
    return band.intersected(c);
}

void applyCutOutPreset(EditorVM& vm, const CutOutValues& values, Beeper& beeper) {
    writeToolStyle(vm, values);
    applyToSelection(vm, values, beeper);
}

void applyCutOutCustomPreset(EditorVM& vm, ToolOptionsState& state, const CutOutValues& values, Beeper& beeper) {
    writeToolStyle(vm, values);
    if (values.edgeStyle != CutOutEdgeStyle::straight)
        storeCustom(state, values);
    applyToSelection(vm, values, beeper);
}

void setCutOutDensity(EditorVM& vm, ToolOptionsState& state, double density) {
    if (!std::isfinite(density))
        return;
    setPattern(vm, state, density, std::nullopt);
}

void setCutOutDepth(EditorVM& vm, ToolOptionsState& state, double depth) {
    if (!std::isfinite(depth))
        return;
    setPattern(vm, state, std::nullopt, depth);
}

} // namespace vesk
