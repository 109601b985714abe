/*
 * Builds the step tool's preset tiles as a grid of four quick colours by two shapes, along with
 * the labels, outlines and badge sizes for drawing them. One cell index drives everything: it
 * yields a colour and a shape, which feed the tile's face, its selected mark and its click action.
 * The tool style behind the view model is the only shared state; tiles read it when built, and a
 * click writes it.
 */
#include "inspector/StepShapeTiles.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/ColorMatching.h"
#include "inspector/tiles/TilePalette.h"

#include <algorithm>

namespace vesk {

QString stepShapeLabel(StepShape shape) {
    switch (shape) {
    case StepShape::circle: return localized("Circle");
    case StepShape::square: return localized("Square");
    case StepShape::roundedSquare: return localized("Rounded");
    case StepShape::teardrop: return localized("Marker");
    }
    return {};
}

QString stepFirstLabel(StepSequence sequence) {
    switch (sequence) {
    case StepSequence::numeric: return QStringLiteral("1");
    case StepSequence::upperLetter: return StepSequences::letterLabel(1, true);
    case StepSequence::lowerLetter: return StepSequences::letterLabel(1, false);
    case StepSequence::upperRoman: return StepSequences::romanLabel(1, true);
    case StepSequence::lowerRoman: return StepSequences::romanLabel(1, false);
    }
    return {};
}

QPainterPath stepShapePreviewPath(StepShape shape, const QRectF& r) {
    QPainterPath path;
    switch (shape) {
    case StepShape::circle: path.addEllipse(r); break;
    case StepShape::square: path.addRect(r); break;
    case StepShape::roundedSquare: {
        // Continuous corners approximated by circular ones of the same radius.
        const double radius = 0.24 * std::min(r.width(), r.height());
        path.addRoundedRect(r, radius, radius);
        break;
    }
    // The path runs from the tip along the bottom, round the left and back over the top. In a 40 ×
    // 30 rect at the origin, rr is 15 and the head's centre is (15, 15), leaving the tip 10 beyond
    // the head. A rect narrower than its height would put the tip inside the head.
    case StepShape::teardrop: {
        const double rr = r.height() / 2;
        const QPointF c(r.left() + rr, r.center().y());
        path.moveTo(r.right(), c.y());
        path.cubicTo(QPointF(c.x() + 0.72 * rr, c.y() + 0.58 * rr), QPointF(c.x() + 0.56 * rr, r.bottom()),
                     QPointF(c.x(), r.bottom()));
        // Factors near 0.55 make each cubic approximate a quarter circle.
        path.cubicTo(QPointF(c.x() - 0.55 * rr, r.bottom()), QPointF(r.left(), c.y() + 0.55 * rr), QPointF(r.left(), c.y()));
        path.cubicTo(QPointF(r.left(), c.y() - 0.55 * rr), QPointF(c.x() - 0.55 * rr, r.top()), QPointF(c.x(), r.top()));
        path.cubicTo(QPointF(c.x() + 0.56 * rr, r.top()), QPointF(c.x() + 0.72 * rr, c.y() - 0.58 * rr),
                     QPointF(r.right(), c.y()));
        path.closeSubpath();
        break;
    }
    }
    return path;
}

QSizeF stepTileBadgeSize(StepShape shape) { return shape == StepShape::teardrop ? QSizeF(40, 30) : QSizeF(30, 30); }

namespace {

CodableColor stepCellColor(int cell) { return quickColorPalette()[std::size_t(cell % 4)]; }
// Cell 6 gives colour 2 and shape 1, the teardrop. Cells must stay within 0…7, since 8 / 4 would
// index past the two shapes.
StepShape stepCellShape(int cell) { return kStepPresetShapes[std::size_t(cell / 4)]; }

} // namespace

bool isStepShapeSelected(const EditorVM& vm, int cell) {
    const ToolStyleState& s = *vm.styles();
    // Colours match within a tolerance, shapes exactly; a stroke colour outside the palette
    // selects no tile.
    return isNearlyEqual(stepCellColor(cell), s.strokeColor()) && s.stepShape() == stepCellShape(cell);
}

void applyStepShape(EditorVM& vm, const CodableColor& color, StepShape shape) {
    vm.styles()->setStrokeColor(color);
    vm.styles()->setStepShape(shape);
}

std::vector<PresetCell> stepShapeCells(EditorVM& vm) {
    const ToolStyleState& s = *vm.styles();
    const QString label = stepFirstLabel(s.stepSequence());
    std::vector<PresetCell> cells;
    cells.reserve(kStepShapeCellCount);
    for (int i = 0; i < kStepShapeCellCount; ++i) {
        const CodableColor color = stepCellColor(i);
        const StepShape shape = stepCellShape(i);
        // The selected mark is fixed here, so later style changes need new cells. The action
        // copies colour and shape but refers to `vm`, which must outlive it.
        cells.push_back(PresetCell{StepTileFace{shape, color, s.stepTextColor(), label}, isStepShapeSelected(vm, i),
                                   [&vm, color, shape] { applyStepShape(vm, color, shape); }});
    }
    return cells;
}

} // namespace vesk
