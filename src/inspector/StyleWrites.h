#pragma once

#include "editor/ToolStylePresets.h"
#include "layers/CodableColor.h"

#include <QString>

namespace vesk {

class EditorVM;

// The writes of the inspector's colour rows, fill rows and preset tiles. A style write
// changes the tool style at once: no undo step, no recent style, the selected layer left
// alone, except where a highlighter is recoloured (one undo step).

// The one write path of the stroke colour row: stores `color` for every tool, and with
// the highlighter tool also recolours the selected highlighter.
void applyStrokeColor(EditorVM& vm, const CodableColor& color);
// A quick-colour swatch: with the highlighter tool the swatch keeps the current alpha,
// otherwise it is stored opaque as it is.
void pickPaletteColor(EditorVM& vm, const CodableColor& swatch);
// Whether a swatch shows selected: it nearly equals the stroke colour made opaque.
bool isStrokeSwatchSelected(const EditorVM& vm, const CodableColor& swatch);

// ----- Shape fill ----------------------------------------------------------------------
// After any of these at most one of fill colour and gradient is set.
void clearShapeFill(EditorVM& vm);
void pickShapeFillColor(EditorVM& vm, const CodableColor& color);
// From the fill row's picker or eyedropper: stored opaque, gradient cleared.
void setShapeFillFromPicker(EditorVM& vm, const CodableColor& color);
void toggleShapeGradient(EditorVM& vm);
// Edits of the gradient in place; nothing happens while no gradient is set. Colours are
// stored opaque; the angle is given in degrees and stored in radians.
void setShapeGradientStartColor(EditorVM& vm, const CodableColor& color);
void setShapeGradientEndColor(EditorVM& vm, const CodableColor& color);
void setShapeGradientAngleDegrees(EditorVM& vm, double degrees);
// The angle field's text through the field rule (0…360, whole degrees).
void commitShapeGradientAngleText(EditorVM& vm, const QString& text);
// What the fill row marks. A gradient wins over a fill colour set beside it.
bool isShapeNoFillMarked(const EditorVM& vm);
bool isShapeFillSwatchMarked(const EditorVM& vm, const CodableColor& swatch);
bool isShapeGradientMarked(const EditorVM& vm);

// ----- Preset tiles ----------------------------------------------------------------------
void applyArrowPreset(EditorVM& vm, const CodableColor& color, const ToolStylePresets::ArrowRow& row);
void applyLinePreset(EditorVM& vm, const CodableColor& color, const ToolStylePresets::StrokeRow& row);
// Also removes any fill and gradient from the shape style.
void applyShapePreset(EditorVM& vm, const CodableColor& color, const ToolStylePresets::StrokeRow& row);
void applyPenPreset(EditorVM& vm, const CodableColor& color, double width);
void applyTextPreset(EditorVM& vm, const CodableColor& color, double fontSize);
// Colour with the row's opacity and the highlighter width; recolours the selected
// highlighter as one undo step.
void applyHighlighterPreset(EditorVM& vm, const CodableColor& color, double opacity);

} // namespace vesk
