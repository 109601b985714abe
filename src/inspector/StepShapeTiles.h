#pragma once

#include "inspector/PresetGrids.h"
#include "layers/StepStyle.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <array>
#include <vector>

namespace vesk {

class EditorVM;

// The shapes the step panel offers, in row order.
inline constexpr std::array<StepShape, 2> kStepPresetShapes{StepShape::circle, StepShape::teardrop};
inline constexpr int kStepShapeCellCount = 8;

// "Circle", "Square", "Rounded", "Marker".
QString stepShapeLabel(StepShape shape);
// The label of the first badge of a sequence: "1", "A", "a", "I" or "i".
QString stepFirstLabel(StepSequence sequence);

// The outline of a badge of `shape` in `rect`; the teardrop's round head sits on the left
// with radius height / 2, its point touching the right edge.
QPainterPath stepShapePreviewPath(StepShape shape, const QRectF& rect);
// The badge frame of a tile: 40 × 30 for the teardrop, 30 × 30 otherwise.
QSizeF stepTileBadgeSize(StepShape shape);

bool isStepShapeSelected(const EditorVM& vm, int cell);
// Sets the colour, then the shape of the step tool; nothing else.
void applyStepShape(EditorVM& vm, const CodableColor& color, StepShape shape);
// Cell i: quick colour i mod 4, shape i div 4.
std::vector<PresetCell> stepShapeCells(EditorVM& vm);

} // namespace vesk
