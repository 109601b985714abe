#pragma once

#include "inspector/PresetGrids.h"
#include "layers/CodableColor.h"

#include <QString>

#include <array>

namespace vesk {

class EditorVM;

// ----- Fill tool -----------------------------------------------------------------------
// A palette tile shows selected when the fill colour made opaque nearly equals it; each
// tile decides alone, so a colour between two tiles marks both.
bool isFillPaletteTileSelected(const EditorVM& vm, const CodableColor& tile);
// The palette grid's eight cells in palette order, each picking its colour.
std::vector<PresetCell> fillPaletteCells(EditorVM& vm);
// A palette tile's click: the colour, then region painting at full opacity, tolerance 15.
void pickFillPaletteColor(EditorVM& vm, const CodableColor& color);
// Run whenever the palette comes on screen: a full-image fill turns into a region fill
// (global stays), and the transparent (erasing) region fill ends.
void activateFillColor(EditorVM& vm);
// From the colour dialog or the screen sampler: stored opaque.
void setFillColorFromPicker(EditorVM& vm, const CodableColor& color);
// The "Global Fill" checkbox: on only for the global mode; either change leaves the
// full-image mode for global or region.
bool isGlobalFillChecked(const EditorVM& vm);
void setGlobalFill(EditorVM& vm, bool on);
// The fields of the Tolerance (0…100 %, whole) and Opacity (5…100 %, steps of 5) rows;
// text that is no number changes nothing.
void commitFillToleranceText(EditorVM& vm, const QString& text);
void commitFillOpacityText(EditorVM& vm, const QString& text);

// ----- Eraser --------------------------------------------------------------------------
inline constexpr std::array<double, 4> kEraserWidthPresets{6, 14, 30, 50};
inline constexpr double kEraserWidthMin = 1;
inline constexpr double kEraserWidthMax = 60;
// Selected while the width is less than half a point from the preset.
bool isEraserPresetSelected(const EditorVM& vm, double preset);
// The preset tile's dot: 0.6 × the width, at most 30 across.
double eraserPresetDotDiameter(double preset);
void pickEraserPreset(EditorVM& vm, double preset);
// The Width field: 1…60, whole points.
void commitEraserWidthText(EditorVM& vm, const QString& text);

} // namespace vesk
