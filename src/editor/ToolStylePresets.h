#pragma once

#include "editor/ToolStyleSnapshot.h"
#include "foundation/ToolKind.h"

#include <array>

namespace vesk {

// The built-in styles of the drawing tools: the inspector shows them as preset tiles, and
// a style that is one of them never becomes a recent style, since it already has a tile.
// They live with the editor model, which asks isBuiltInPreset before it records a recent
// style; the inspector reads the same tables for its tiles.
namespace ToolStylePresets {

struct ArrowRow {
    ArrowHeadStyle headStyle;
    ArrowLineStyle lineStyle;
    double width;
};

struct StrokeRow {
    double width;
    ArrowLineStyle lineStyle;
};

// Red, blue, green and yellow, opaque: the colours of the arrow, shape, line, pen, text,
// callout and stamp presets.
const std::array<CodableColor, 4>& accentColors();
// Yellow, green, cyan and pink, each combined with every alpha of highlighterAlphas().
const std::array<CodableColor, 4>& highlighterColors();
// Black, 50 % grey, white and the accent red, opaque.
const std::array<CodableColor, 4>& mosaicSolidColors();
// Black and greys of 30, 55 and 85 %, opaque: the swatch row of the text and effect tools.
const std::array<CodableColor, 4>& greyColors();

const std::array<ArrowRow, 4>& arrowRows();
const std::array<StrokeRow, 4>& shapeRows(); // rectangle, ellipse, polygon
const std::array<StrokeRow, 4>& lineRows();
const std::array<double, 4>& penWidths();
const std::array<double, 4>& textFontSizes();
const std::array<double, 4>& calloutFontSizes();
const std::array<double, 4>& mosaicBlockSizes();
const std::array<double, 4>& blurRadii(); // the gaussian mosaic's and the blur tool's
const std::array<double, 4>& highlighterAlphas();
inline constexpr double kHighlighterWidth = 8;
inline constexpr double kStampSize = 40;

} // namespace ToolStylePresets

// Red, green and blue each within 0.03 and alpha within 0.05; a component that is not a
// finite number never matches.
bool presetColorMatches(const CodableColor& a, const CodableColor& b);

// Whether the fields no preset tile changes have the values every built-in style of the
// tool has (arrow: soft shadow, full opacity, filled heads of size 1; pen: soft, opaque,
// smoothed; text: bold system font with white outline, left; callout: semibold system
// font, centred). True for the other tools.
bool matchesPresetDefaults(const ToolStyleSnapshot& style, ToolKind tool);

// Whether `style` is one of the tool's built-in styles, within the preset tolerances.
// True for every tool without presets (crop, step, selection, fill, eraser, cut-out,
// magnify, simplify, spotlight, chapter), so those never collect recent styles.
bool isBuiltInPreset(const ToolStyleSnapshot& style, ToolKind tool);

} // namespace vesk
