/*
 * Builds the preset tiles of the drawing tools and decides which of them match the current tool
 * style. A cell index is split into a colour column and a preset row; the same split feeds the
 * tile's face, its selection test and its click action, so the three describe one preset.
 * Selection is computed from the ToolStyleState when the cells are built, so a style change needs
 * a new set of cells to show. The arrow panel has one more tile, for a style that is no built-in
 * preset.
 */
#include "inspector/PresetGrids.h"

#include "editor/EditorVM.h"
#include "editor/ToolStylePresets.h"
#include "editor/ToolStyleState.h"
#include "inspector/ColorMatching.h"
#include "inspector/StyleWrites.h"
#include "inspector/tiles/TilePalette.h"

#include <cmath>

namespace vesk {

namespace {

// Cell 6 takes colour 6 % 4 = 2 and, through cellRow(), row 6 / 4 = 1. The index must already be
// valid: a negative one would turn into a huge std::size_t.
const CodableColor& cellColor(int cell) { return quickColorPalette()[std::size_t(cell % 4)]; }
std::size_t cellRow(int cell) { return std::size_t(cell / 4); }
// Highlighter cells keep the same column and row split but take their colours from a palette of
// their own, and their rows differ in opacity instead of width.
const CodableColor& highlighterCellColor(int cell) {
    return ToolStylePresets::highlighterColors()[std::size_t(cell % 4)];
}
double highlighterCellOpacity(int cell) { return ToolStylePresets::highlighterAlphas()[cellRow(cell)]; }

// The selection tests are public and take any int, so each checks its index here before it reaches
// a palette or a row table.
bool validCell(int cell) { return cell >= 0 && cell < kPresetCellCount; }
// Within half a point; a width that is not a number is near nothing.
bool near(double value, double preset) { return std::abs(value - preset) < 0.5; }

// These three kinds share one set of shape presets and one selection test; only the tile's drawing
// tells them apart.
bool isShapeKind(ToolKind tool) {
    return tool == ToolKind::rect || tool == ToolKind::ellipse || tool == ToolKind::polygon;
}

} // namespace

// A tool added here also needs a branch in presetGridCells(), whose last branch treats any tool
// not named before it as the highlighter.
bool hasPresetGrid(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::line:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::polygon:
    case ToolKind::pen:
    case ToolKind::text:
    case ToolKind::highlighter:
        return true;
    default:
        return false;
    }
}

bool isArrowPresetSelected(const EditorVM& vm, int cell) {
    if (!validCell(cell))
        return false;
    const ToolStyleState& s = *vm.styles();
    const auto& row = ToolStylePresets::arrowRows()[cellRow(cell)];
    // The whole arrow style must be a built-in preset before the cell's own fields count.
    // arrowDIYCell() tests the same condition the other way round, so a grid cell and the DIY tile
    // are never selected together.
    return isBuiltInPreset(vm.styles()->toolStyle(ToolKind::arrow), ToolKind::arrow) &&
           isNearlyEqual(cellColor(cell), s.strokeColor()) && s.arrowHeadStyle() == row.headStyle &&
           s.arrowLineStyle() == row.lineStyle && near(s.strokeWidth(), row.width);
}

bool isLinePresetSelected(const EditorVM& vm, int cell) {
    if (!validCell(cell))
        return false;
    const ToolStyleState& s = *vm.styles();
    const auto& row = ToolStylePresets::lineRows()[cellRow(cell)];
    // The line tool reads its dash style from the arrow's property, so there is no separate line
    // style to compare.
    return isNearlyEqual(cellColor(cell), s.strokeColor()) && s.arrowLineStyle() == row.lineStyle &&
           near(s.strokeWidth(), row.width);
}

bool isShapePresetSelected(const EditorVM& vm, int cell) {
    if (!validCell(cell))
        return false;
    const ToolStyleState& s = *vm.styles();
    const auto& row = ToolStylePresets::shapeRows()[cellRow(cell)];
    // The presets are unfilled outlines: a fill colour or a gradient deselects every cell, even
    // when colour, width and dash style match.
    return isNearlyEqual(cellColor(cell), s.strokeColor()) && near(s.strokeWidth(), row.width) &&
           s.shapeLineStyle() == row.lineStyle && !s.shapeFillColor() && !s.shapeGradient();
}

bool isPenPresetSelected(const EditorVM& vm, int cell) {
    if (!validCell(cell))
        return false;
    const ToolStyleState& s = *vm.styles();
    // Widths match within half a point, so a preset of 4 would still show selected at 4.4 but not
    // at 4.5.
    return isNearlyEqual(cellColor(cell), s.strokeColor()) &&
           near(s.strokeWidth(), ToolStylePresets::penWidths()[cellRow(cell)]);
}

bool isTextPresetSelected(const EditorVM& vm, int cell) {
    if (!validCell(cell))
        return false;
    const ToolStyleState& s = *vm.styles();
    return isNearlyEqual(cellColor(cell), s.strokeColor()) &&
           near(s.fontSize(), ToolStylePresets::textFontSizes()[cellRow(cell)]);
}

bool isHighlighterPresetSelected(const EditorVM& vm, int cell) {
    if (!validCell(cell))
        return false;
    const ToolStyleState& s = *vm.styles();
    // The 0.1 tolerance overlaps between neighbouring rows, so one alpha can mark two.
    return isNearlyEqual(highlighterCellColor(cell), s.strokeColor().withAlpha(1)) &&
           std::abs(s.strokeColor().a - highlighterCellOpacity(cell)) < 0.1 &&
           s.strokeWidth() == ToolStylePresets::kHighlighterWidth;
}

std::vector<PresetCell> presetGridCells(EditorVM& vm, ToolKind tool) {
    std::vector<PresetCell> cells;
    if (!hasPresetGrid(tool))
        return cells;
    cells.reserve(kPresetCellCount);
    // The actions keep this pointer, so the cells must not be used after the EditorVM is gone.
    EditorVM* model = &vm;
    for (int i = 0; i < kPresetCellCount; ++i) {
        // Copied, not referenced, because the click action runs long after this loop; the preset
        // rows, widths and sizes are captured by value for the same reason.
        const CodableColor color = cellColor(i);
        const std::size_t row = cellRow(i);
        PresetCell cell;
        if (tool == ToolKind::arrow) {
            const auto& preset = ToolStylePresets::arrowRows()[row];
            cell.face = ArrowTileFace{color, preset.headStyle, preset.lineStyle, preset.width, false};
            cell.selected = isArrowPresetSelected(vm, i);
            cell.action = [model, color, preset] { applyArrowPreset(*model, color, preset); };
        } else if (tool == ToolKind::line) {
            const auto& preset = ToolStylePresets::lineRows()[row];
            cell.face = LineTileFace{color, preset.lineStyle, preset.width};
            cell.selected = isLinePresetSelected(vm, i);
            cell.action = [model, color, preset] { applyLinePreset(*model, color, preset); };
        } else if (isShapeKind(tool)) {
            const auto& preset = ToolStylePresets::shapeRows()[row];
            // A shape tile knows only dashed or not, so any other line style is drawn as solid
            // here, while the click still applies the preset's real style.
            cell.face = ShapeTileFace{color, preset.width, preset.lineStyle == ArrowLineStyle::dashed, tool};
            cell.selected = isShapePresetSelected(vm, i);
            cell.action = [model, color, preset] { applyShapePreset(*model, color, preset); };
        } else if (tool == ToolKind::pen) {
            const double width = ToolStylePresets::penWidths()[row];
            cell.face = PenTileFace{color, width};
            cell.selected = isPenPresetSelected(vm, i);
            cell.action = [model, color, width] { applyPenPreset(*model, color, width); };
        } else if (tool == ToolKind::text) {
            const double size = ToolStylePresets::textFontSizes()[row];
            cell.face = TextTileFace{color, size};
            cell.selected = isTextPresetSelected(vm, i);
            cell.action = [model, color, size] { applyTextPreset(*model, color, size); };
        } else {
            // Replaces the colour taken at the top of the loop, which comes from the palette of
            // the other grids. The tile shows colour and opacity merged, but the action passes
            // them separately.
            const CodableColor marker = highlighterCellColor(i);
            const double opacity = highlighterCellOpacity(i);
            cell.face = HighlighterTileFace{marker.withAlpha(opacity)};
            cell.selected = isHighlighterPresetSelected(vm, i);
            cell.action = [model, marker, opacity] { applyHighlighterPreset(*model, marker, opacity); };
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::optional<PresetCell> arrowDIYCell(const EditorVM& vm) {
    if (isBuiltInPreset(vm.styles()->toolStyle(ToolKind::arrow), ToolKind::arrow))
        return std::nullopt;
    const ToolStyleState& s = *vm.styles();
    PresetCell cell;
    cell.face = ArrowTileFace{s.strokeColor(), s.arrowHeadStyle(), s.arrowLineStyle(), s.strokeWidth(), true};
    cell.selected = true;
    // An empty lambda, not an unset std::function: calling an unset one would throw
    // std::bad_function_call.
    cell.action = [] {};
    return cell;
}

} // namespace vesk
