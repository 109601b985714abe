/*
 * Edits the selected layer by replacement: each edit builds a changed copy, puts it where the old
 * layer was in the list and selects it. A getter or edit acts only when the selected layer has
 * exactly the class it handles; otherwise getters return a fallback and edits change nothing.
 * Slider setters ask a SliderDragUndo in ToolOptionsState whether a drag is running. Outside a
 * drag, every applied write pushes its own undo snapshot; inside one, writes only mark the drag
 * changed. The editing-changed functions must therefore bracket a drag's writes, using the same
 * SliderDragUndo as the setter.
 */
#include "inspector/SelectedLayerEdits.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ToolOptionsState.h"
#include "layers/EllipseLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/StampLayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <typeinfo>

namespace vesk::SelectedLayerEdits {

namespace {

double toDegrees(double radians) { return radians * 180 / std::numbers::pi; }
double toRadians(double degrees) { return degrees * std::numbers::pi / 180; }

// Exactly the class: a subclass of a kind is not that kind here.
template <typename Layer> std::shared_ptr<const Layer> selectedExactly(const EditorVM& vm) {
    const LayerPtr& layer = vm.selectedLayer();
    // The null test comes first because typeid dereferences the pointer. Equal typeids also make
    // the static cast below valid without a dynamic one.
    if (!layer || typeid(*layer) != typeid(Layer))
        return nullptr;
    return std::static_pointer_cast<const Layer>(layer);
}

// The selected layer is still the one in the list (not an equal value).
bool isInLayers(const EditorVM& vm, const LayerPtr& layer) {
    const LayerList& layers = vm.layers();
    // Compares addresses, so a selection whose layer has since been replaced in the list fails
    // even if the two hold the same values.
    return std::any_of(layers.begin(), layers.end(), [&](const LayerPtr& l) { return l.get() == layer.get(); });
}

// Puts `copy` in the place of `old`, selects it and records `before` when committing.
void swapIn(EditorVM& vm, const LayerPtr& old, LayerPtr copy, bool commit, EditorSnapshot before) {
    // The list takes its copy before the pointer is moved into the selection; the other way round
    // it would be given an empty pointer.
    vm.replaceLayer(old, copy);
    vm.setSelectedLayer(std::move(copy));
    if (commit)
        vm.pushUndo(std::move(before));
}

template <typename Layer, typename Change> bool applyToSelected(EditorVM& vm, bool commit, Change change) {
    const std::shared_ptr<const Layer> layer = selectedExactly<Layer>(vm);
    if (!layer || !isInLayers(vm, layer))
        return false;
    // Taken before the swap, so undo returns to the old layer. Nothing compares old and new
    // fields: writing the angle a layer already has still replaces it and returns true.
    EditorSnapshot before = vm.makeSnapshot();
    typename Layer::Fields fields = layer->fields();
    change(fields);
    swapIn(vm, layer, Layer::make(std::move(fields), layer->base()), commit, std::move(before));
    return true;
}

bool applyShapeRotation(EditorVM& vm, bool commit, double radians) {
    const auto turn = [radians](auto& f) { f.rotation = radians; };
    // A layer has one exact class, so at most one of the three calls applies and the order doesn't
    // matter.
    return applyToSelected<RectLayer>(vm, commit, turn) || applyToSelected<EllipseLayer>(vm, commit, turn) ||
           applyToSelected<PolygonLayer>(vm, commit, turn);
}

void dragReport(EditorVM& vm, SliderDragUndo& pair, bool editing) {
    if (editing) {
        // A second start while a drag is held keeps the first snapshot.
        if (!pair.isDragging())
            pair.begin(vm);
        return;
    }
    pair.end(vm);
}

// A slider value: committed outside a drag; inside one it only marks the drag changed.
template <typename Apply> void sliderWrite(SliderDragUndo& pair, Apply apply) {
    // For a drag through 10, 20 and 30 degrees, commit is false three times: the layer is replaced
    // at each value with no undo push. An apply that returns false leaves the drag unmarked.
    const bool commit = !pair.isDragging();
    if (apply(commit) && !commit)
        pair.noteChanged();
}

} // namespace

CalloutPtr applyToSelectedCallout(EditorVM& vm, bool commit, std::optional<EditorSnapshot> snapshot,
                                  const CalloutChange& change) {
    const CalloutPtr layer = selectedExactly<CalloutLayer>(vm);
    if (!layer || !change || !isInLayers(vm, layer))
        return nullptr;
    // A snapshot passed in stands for the state before the edit; without one, the current state is
    // captured before `change` runs.
    EditorSnapshot before = snapshot ? std::move(*snapshot) : vm.makeSnapshot();
    CalloutPtr copy = change(layer);
    // A null result or the very same pointer means no change, so there is no swap and no undo
    // push.
    if (!copy || copy == layer)
        return nullptr;
    swapIn(vm, layer, copy, commit, std::move(before));
    return copy;
}

double selectedCalloutRotationDegrees(const EditorVM& vm) {
    const CalloutPtr layer = selectedExactly<CalloutLayer>(vm);
    return layer ? toDegrees(layer->fields().rotation) : 0;
}

void setSelectedCalloutRotationDegrees(EditorVM& vm, ToolOptionsState& state, double degrees) {
    if (!std::isfinite(degrees))
        return;
    // The layer stores radians: 90 degrees becomes about 1.571.
    const double radians = toRadians(degrees);
    sliderWrite(state.calloutSlider, [&](bool commit) {
        return applyToSelectedCallout(vm, commit, std::nullopt, [radians](const CalloutPtr& layer) {
                   return withRotation(*layer, radians);
               }) != nullptr;
    });
}

void addTailToSelectedCallout(EditorVM& vm) {
    applyToSelectedCallout(vm, true, std::nullopt, [](const CalloutPtr& layer) { return addingTail(*layer); });
}

void removeLastTailOfSelectedCallout(EditorVM& vm) {
    applyToSelectedCallout(vm, true, std::nullopt, [](const CalloutPtr& layer) { return removingLastTail(layer); });
}

void setSelectedCalloutAnchor(EditorVM& vm, CalloutTailAnchor anchor) {
    applyToSelectedCallout(vm, true, std::nullopt,
                           [anchor](const CalloutPtr& layer) { return withTailAnchor(*layer, anchor); });
}

double calloutFontSizeValue(const EditorVM& vm) {
    const CalloutPtr layer = selectedExactly<CalloutLayer>(vm);
    // With no callout selected, the size shown is the tool style's.
    return layer ? layer->fields().fontSize : vm.styles()->fontSize();
}

void setCalloutFontSize(EditorVM& vm, ToolOptionsState& state, double size) {
    if (!std::isfinite(size))
        return;
    // Stored whether or not a callout is selected, so the tool style follows the slider even when
    // the layer edit below does nothing.
    vm.styles()->setFontSize(size);
    sliderWrite(state.calloutSlider, [&](bool commit) {
        return applyToSelectedCallout(vm, commit, std::nullopt,
                                      [size](const CalloutPtr& layer) { return withFontSize(layer, size); }) != nullptr;
    });
}

double selectedShapeRotationDegrees(const EditorVM& vm) {
    if (auto rect = selectedExactly<RectLayer>(vm))
        return toDegrees(rect->fields().rotation);
    if (auto ellipse = selectedExactly<EllipseLayer>(vm))
        return toDegrees(ellipse->fields().rotation);
    if (auto polygon = selectedExactly<PolygonLayer>(vm))
        return toDegrees(polygon->fields().rotation);
    return 0;
}

double selectedStampRotationDegrees(const EditorVM& vm) {
    const auto stamp = selectedExactly<StampLayer>(vm);
    return stamp ? toDegrees(stamp->fields().rotation) : 0;
}

bool applySelectedShapeRotation(EditorVM& vm, bool commit, double radians) {
    // A NaN or infinite angle returns false before any layer is touched, so sliderWrite doesn't
    // mark the drag either.
    return std::isfinite(radians) && applyShapeRotation(vm, commit, radians);
}

bool applySelectedStampRotation(EditorVM& vm, bool commit, double radians) {
    return std::isfinite(radians) &&
           applyToSelected<StampLayer>(vm, commit, [radians](StampLayer::Fields& f) { f.rotation = radians; });
}

// Writes both flags in one committed edit; to change one, pass the other's current value.
void applySelectedStampFlip(EditorVM& vm, bool flipH, bool flipV) {
    applyToSelected<StampLayer>(vm, true, [flipH, flipV](StampLayer::Fields& f) {
        f.flipH = flipH;
        f.flipV = flipV;
    });
}

void setSelectedShapeRotationDegrees(EditorVM& vm, ToolOptionsState& state, double degrees) {
    // No check is needed here: toRadians keeps a non-finite value non-finite, and
    // applySelectedShapeRotation rejects it.
    sliderWrite(state.shapeRotationSlider,
                [&](bool commit) { return applySelectedShapeRotation(vm, commit, toRadians(degrees)); });
}

void setSelectedStampRotationDegrees(EditorVM& vm, ToolOptionsState& state, double degrees) {
    sliderWrite(state.stampRotationSlider,
                [&](bool commit) { return applySelectedStampRotation(vm, commit, toRadians(degrees)); });
}

void calloutSliderEditingChanged(EditorVM& vm, ToolOptionsState& state, bool editing) {
    // Callout rotation and font size share this one drag state, so both sliders report here.
    dragReport(vm, state.calloutSlider, editing);
}

void shapeRotationSliderEditingChanged(EditorVM& vm, ToolOptionsState& state, bool editing) {
    dragReport(vm, state.shapeRotationSlider, editing);
}

void stampRotationSliderEditingChanged(EditorVM& vm, ToolOptionsState& state, bool editing) {
    dragReport(vm, state.stampRotationSlider, editing);
}

} // namespace vesk::SelectedLayerEdits
