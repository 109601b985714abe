#pragma once

#include "foundation/ToolKind.h"
#include "inspector/tiles/TileFaces.h"

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class EditorVM;

// The preset grids of the arrow, line, shape, pen, text and highlighter panels as plain
// cells: what each tile draws, whether it shows selected, and what a click does. The
// grids are sixteen cells in four columns: cell i takes colour i mod 4 and preset row
// i div 4, so each column holds one colour and each row one preset.
inline constexpr int kPresetCellCount = 16;
inline constexpr int kPresetGridColumns = 4;

struct PresetCell {
    TileFace face;
    bool selected = false;
    std::function<void()> action;
};

// The 16 cells of `tool`'s grid (rect, ellipse and polygon share the shape grid, each tile
// drawn for that kind); empty for a tool without a preset grid.
std::vector<PresetCell> presetGridCells(EditorVM& vm, ToolKind tool);
// Whether `tool` shows a preset grid at all.
bool hasPresetGrid(ToolKind tool);

// Selection tests of one cell of each grid.
bool isArrowPresetSelected(const EditorVM& vm, int cell);
bool isLinePresetSelected(const EditorVM& vm, int cell);
bool isShapePresetSelected(const EditorVM& vm, int cell);
bool isPenPresetSelected(const EditorVM& vm, int cell);
bool isTextPresetSelected(const EditorVM& vm, int cell);
bool isHighlighterPresetSelected(const EditorVM& vm, int cell);

// The arrow panel's DIY tile: present only while the arrow style is none of the built-in
// presets; it draws the current style, always selected, and its click changes nothing.
std::optional<PresetCell> arrowDIYCell(const EditorVM& vm);

} // namespace vesk
