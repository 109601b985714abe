#pragma once

#include "layers/CutOutMask.h"

#include <QRectF>

#include <array>
#include <optional>

namespace vesk {

class Beeper;
class CutOutLayer;
class EditorVM;
class ToolOptionsState;

// One combination of the cut-out tool: the band's direction, its edges and their pattern.
struct CutOutValues {
    CutOutOrientation orientation = CutOutOrientation::horizontal;
    CutOutEdgeStyle edgeStyle = CutOutEdgeStyle::straight;
    double density = 2.1;
    double depth = 1;
    bool operator==(const CutOutValues&) const = default;
};

// The Customize rows' ranges.
inline constexpr double kCutOutDensityMin = 0.5;
inline constexpr double kCutOutDensityMax = 3.0;
inline constexpr double kCutOutDepthMin = 0.5;
inline constexpr double kCutOutDepthMax = 2.0;
// No band narrower than this is ever handed to the cut.
inline constexpr double kStraightCutMinThickness = 6;

// The eight presets: the horizontal ones (Line, Torn, Zigzag, Wave), then the vertical
// ones, all at density 2.1 and depth 1.
const std::array<CutOutValues, 8>& cutOutPresets();

// The selected cut-out layer, or null when the selection is anything else.
const CutOutLayer* selectedCutOut(const EditorVM& vm);
// What the panel shows and compares against: the selected cut-out's own values, else the
// tool style. A damaged layer's value that is not finite is passed on as it is; the rows
// show their lower bound for it and nothing writes it back.
CutOutValues currentCutOutValues(const EditorVM& vm);
inline CutOutOrientation currentCutOutOrientation(const EditorVM& vm) { return currentCutOutValues(vm).orientation; }
inline CutOutEdgeStyle currentCutOutEdgeStyle(const EditorVM& vm) { return currentCutOutValues(vm).edgeStyle; }
inline double currentCutOutDensity(const EditorVM& vm) { return currentCutOutValues(vm).density; }
inline double currentCutOutDepth(const EditorVM& vm) { return currentCutOutValues(vm).depth; }

// A preset is marked when direction and edges match and, for patterned edges, density and
// depth are both within 0.01; a straight edge has no pattern to compare.
bool isCutOutPresetSelected(const CutOutValues& preset, const CutOutValues& current);
// The custom tile compares all four, straight or not.
bool isCutOutCustomSelected(const CutOutValues& custom, const CutOutValues& current);
// The user's own combination, once all four parts of it exist.
std::optional<CutOutValues> cutOutCustomPreset(const ToolOptionsState& state);

// The band a straight cut removes for `layer`, in canvas coordinates: across the whole
// canvas in direction `orientation`, centred on the layer, as thick as the layer's own
// band (at least 6, at most the canvas), clipped to the canvas.
QRectF straightCutBand(const CutOutLayer& layer, CutOutOrientation orientation, const QRectF& canvasRect);

// A preset tile's click: the tool style, then the selected cut-out, which a patterned
// preset restyles and a straight one cuts out of the picture at once. A cut the editor
// refuses (nothing of the band on the image, or too thin) beeps; the tool style stays.
void applyCutOutPreset(EditorVM& vm, const CutOutValues& values, Beeper& beeper);
// The custom tile's click: the same, remembering a patterned combination as the custom one.
void applyCutOutCustomPreset(EditorVM& vm, ToolOptionsState& state, const CutOutValues& values, Beeper& beeper);
// The Density and Depth rows: the tool style and the selected cut-out take the value, and
// a patterned current combination becomes the custom one.
void setCutOutDensity(EditorVM& vm, ToolOptionsState& state, double density);
void setCutOutDepth(EditorVM& vm, ToolOptionsState& state, double depth);

} // namespace vesk
