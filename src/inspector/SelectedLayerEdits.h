#pragma once

#include "editor/EditorSnapshot.h"
#include "inspector/CalloutCopies.h"

#include <functional>
#include <optional>

namespace vesk {

class EditorVM;
class ToolOptionsState;

// The few inspector controls that change the selected layer itself rather than the tool
// style: the Rotate rows of the shape, stamp and selected-callout sections, the stamp's
// flips and the callout Font Size. Every edit follows one road: find the selected layer
// by identity in the layer list (a layer undone, deleted or replaced since the row showed
// it is left alone), build a changed copy, put the copy in its place, select it, and
// record the state from before as an undo step when committing. A slider drag holds its
// snapshot in one of the state's SliderDragUndo pairs and records the whole drag as one
// step when it ends.
namespace SelectedLayerEdits {

using CalloutChange = std::function<CalloutPtr(const CalloutPtr&)>;

// Applies `change` to the selected callout (exactly a CalloutLayer). Returns the copy, or
// null when nothing changed: no callout selected, the callout no longer in the layers,
// or the change handed back the same object. `snapshot` is the state to record; without
// one it is taken just before the change.
CalloutPtr applyToSelectedCallout(EditorVM& vm, bool commit, std::optional<EditorSnapshot> snapshot,
                                  const CalloutChange& change);

// The selected callout's rotation in degrees; 0 without one.
double selectedCalloutRotationDegrees(const EditorVM& vm);
// Turns the selected callout; committed unless a callout slider drag is under way.
void setSelectedCalloutRotationDegrees(EditorVM& vm, ToolOptionsState& state, double degrees);
void addTailToSelectedCallout(EditorVM& vm);
void removeLastTailOfSelectedCallout(EditorVM& vm);
// "Auto" stores no anchor on the layer.
void setSelectedCalloutAnchor(EditorVM& vm, CalloutTailAnchor anchor);

// The Font Size row: the selected callout's size, else the tool style's.
double calloutFontSizeValue(const EditorVM& vm);
// Stores the size in the tool style, then resizes the selected callout (committed unless
// a callout slider drag is under way).
void setCalloutFontSize(EditorVM& vm, ToolOptionsState& state, double size);

// The selected rectangle, ellipse or polygon's rotation in degrees; 0 for anything else.
double selectedShapeRotationDegrees(const EditorVM& vm);
double selectedStampRotationDegrees(const EditorVM& vm);
// Whether the model changed. No tolerance: the rotation the layer already has still
// makes a new layer and, when committed, an undo step.
bool applySelectedShapeRotation(EditorVM& vm, bool commit, double radians);
bool applySelectedStampRotation(EditorVM& vm, bool commit, double radians);
// Always one undo step when a stamp is selected.
void applySelectedStampFlip(EditorVM& vm, bool flipH, bool flipV);
// The shape and stamp Rotate rows' writes in degrees, committed outside a drag.
void setSelectedShapeRotationDegrees(EditorVM& vm, ToolOptionsState& state, double degrees);
void setSelectedStampRotationDegrees(EditorVM& vm, ToolOptionsState& state, double degrees);

// The drag reports of the sliders: true when a drag begins, false when it ends.
void calloutSliderEditingChanged(EditorVM& vm, ToolOptionsState& state, bool editing);
void shapeRotationSliderEditingChanged(EditorVM& vm, ToolOptionsState& state, bool editing);
void stampRotationSliderEditingChanged(EditorVM& vm, ToolOptionsState& state, bool editing);

} // namespace SelectedLayerEdits

} // namespace vesk
