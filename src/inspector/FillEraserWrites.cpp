/*
 * Answers which fill and eraser controls are marked, and turns their clicks and typed text into
 * writes to the tool style. Palette cells take their mark and click action from the functions
 * here, and typed text passes through one shared parser before it is stored.
 */
#include "inspector/FillEraserWrites.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ColorMatching.h"
#include "inspector/rows/NumericField.h"
#include "inspector/tiles/TilePalette.h"
#include "layers/FillLayer.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// Only the stored colour is made opaque, so a half-transparent red still marks the red tile.
bool isFillPaletteTileSelected(const EditorVM& vm, const CodableColor& tile) {
    return isNearlyEqual(vm.styles()->fillColor().withAlpha(1), tile);
}

// The marks are computed once, so the cells must be built again after a change. Each action copies
// its colour but refers to vm, which must outlive the cells.
std::vector<PresetCell> fillPaletteCells(EditorVM& vm) {
    std::vector<PresetCell> cells;
    for (const CodableColor& color : fillPalette())
        cells.push_back({FillTileFace{color}, isFillPaletteTileSelected(vm, color),
                         [&vm, color] { pickFillPaletteColor(vm, color); }});
    return cells;
}

void pickFillPaletteColor(EditorVM& vm, const CodableColor& color) {
    ToolStyleState& s = *vm.styles();
    s.setFillColor(color);
    s.setFillMode(FillMode::region);
    s.setFillRegionTransparent(false);
    s.setFillRegionAlpha(1.0);
    s.setFillRegionTolerance(15.0);
}

void activateFillColor(EditorVM& vm) {
    ToolStyleState& s = *vm.styles();
    if (s.fillMode() == FillMode::fullImage)
        s.setFillMode(FillMode::region);
    s.setFillRegionTransparent(false);
}

void setFillColorFromPicker(EditorVM& vm, const CodableColor& color) { vm.styles()->setFillColor(color.withAlpha(1)); }

bool isGlobalFillChecked(const EditorVM& vm) { return vm.styles()->fillMode() == FillMode::global; }

void setGlobalFill(EditorVM& vm, bool on) { vm.styles()->setFillMode(on ? FillMode::global : FillMode::region); }

void commitFillToleranceText(EditorVM& vm, const QString& text) {
    if (const auto value = commitNumericFieldText(text, 1, 0, 100, 1))
        vm.styles()->setFillRegionTolerance(*value);
}

void commitFillOpacityText(EditorVM& vm, const QString& text) {
    // The field is in percent and the style holds a fraction; the bounds and step are in stored
    // units, so 5 % is 0.05.
    if (const auto value = commitNumericFieldText(text, 100, 0.05, 1, 0.05))
        vm.styles()->setFillRegionAlpha(*value);
}

bool isEraserPresetSelected(const EditorVM& vm, double preset) {
    // The comparison is strict: 14.4 marks the 14 preset, 14.5 does not.
    return std::abs(vm.styles()->eraserWidth() - preset) < 0.5;
}

// The presets 6, 14, 30 and 50 give 3.6, 8.4, 18 and 30, so the cap begins at 50.
double eraserPresetDotDiameter(double preset) { return std::min(0.6 * preset, 30.0); }

void pickEraserPreset(EditorVM& vm, double preset) { vm.styles()->setEraserWidth(preset); }

void commitEraserWidthText(EditorVM& vm, const QString& text) {
    if (const auto value = commitNumericFieldText(text, 1, kEraserWidthMin, kEraserWidthMax, 1))
        vm.styles()->setEraserWidth(*value);
}

} // namespace vesk
