/*
 * Turns picks made in the inspector into setter calls on the tool style held by EditorVM. Single
 * stroke picks go through applyStrokeColor, which also restyles a highlighter, while the fill
 * functions keep colour and gradient exclusive by clearing one when they set the other. Gradient
 * edits share one read, modify and write-back helper, and each preset function writes a tile's
 * values in one go. The mark queries read the same style back and change nothing.
 */
#include "inspector/StyleWrites.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "inspector/ColorMatching.h"
#include "inspector/HighlighterRestyle.h"
#include "inspector/rows/NumericField.h"

namespace vesk {

namespace {

constexpr double kAnglePi = 3.141592653589793;

} // namespace

void applyStrokeColor(EditorVM& vm, const CodableColor& color) {
    vm.styles()->setStrokeColor(color);
    // The tool decides this, not the kind of the selected layer. The restyle gets the colour
    // exactly as stored, alpha included.
    if (vm.currentTool() == ToolKind::highlighter)
        restyleSelectedHighlighter(vm, color);
}

void pickPaletteColor(EditorVM& vm, const CodableColor& swatch) {
    // With a stroke alpha of 0.4, picking opaque red stores red at 0.4 under the highlighter and
    // red at 1 under another tool.
    const bool keepsAlpha = vm.currentTool() == ToolKind::highlighter;
    applyStrokeColor(vm, keepsAlpha ? swatch.withAlpha(vm.styles()->strokeColor().a) : swatch);
}

bool isStrokeSwatchSelected(const EditorVM& vm, const CodableColor& swatch) {
    // Only the stroke side is made opaque, so a highlighter stroke at alpha 0.4 still marks the
    // opaque swatch it came from.
    return isNearlyEqual(swatch, vm.styles()->strokeColor().withAlpha(1));
}

void clearShapeFill(EditorVM& vm) {
    vm.styles()->setShapeFillColor(std::nullopt);
    vm.styles()->setShapeGradient(std::nullopt);
}

void pickShapeFillColor(EditorVM& vm, const CodableColor& color) {
    vm.styles()->setShapeFillColor(color);
    vm.styles()->setShapeGradient(std::nullopt);
}

void setShapeFillFromPicker(EditorVM& vm, const CodableColor& color) { pickShapeFillColor(vm, color.withAlpha(1)); }

void toggleShapeGradient(EditorVM& vm) {
    if (vm.styles()->shapeGradient()) {
        vm.styles()->setShapeGradient(std::nullopt);
        return;
    }
    // Switching on starts from the default gradient, and the fill colour is dropped. Toggling
    // twice therefore ends with no fill rather than the earlier colour.
    vm.styles()->setShapeGradient(GradientFill::defaultGradient());
    vm.styles()->setShapeFillColor(std::nullopt);
}

namespace {

template <typename Edit> void editShapeGradient(EditorVM& vm, Edit edit) {
    // The edit works on a copy, so the stored gradient changes only through the setter below.
    std::optional<GradientFill> gradient = vm.styles()->shapeGradient();
    if (!gradient)
        return;
    edit(*gradient);
    vm.styles()->setShapeGradient(gradient);
}

} // namespace

void setShapeGradientStartColor(EditorVM& vm, const CodableColor& color) {
    editShapeGradient(vm, [&](GradientFill& g) { g.startColor = color.withAlpha(1); });
}

void setShapeGradientEndColor(EditorVM& vm, const CodableColor& color) {
    editShapeGradient(vm, [&](GradientFill& g) { g.endColor = color.withAlpha(1); });
}

void setShapeGradientAngleDegrees(EditorVM& vm, double degrees) {
    // 90 degrees becomes about 1.571 radians. Nothing is clamped or wrapped here; the text path
    // passes its limits to commitNumericFieldText.
    editShapeGradient(vm, [&](GradientFill& g) { g.angle = degrees * kAnglePi / 180; });
}

void commitShapeGradientAngleText(EditorVM& vm, const QString& text) {
    if (const std::optional<double> degrees = commitNumericFieldText(text, 1, 0, 360, 1))
        setShapeGradientAngleDegrees(vm, *degrees);
}

bool isShapeNoFillMarked(const EditorVM& vm) {
    return !vm.styles()->shapeFillColor() && !vm.styles()->shapeGradient();
}

bool isShapeFillSwatchMarked(const EditorVM& vm, const CodableColor& swatch) {
    const auto& fill = vm.styles()->shapeFillColor();
    return !vm.styles()->shapeGradient() && fill && isNearlyEqual(*fill, swatch);
}

bool isShapeGradientMarked(const EditorVM& vm) { return vm.styles()->shapeGradient().has_value(); }

void applyArrowPreset(EditorVM& vm, const CodableColor& color, const ToolStylePresets::ArrowRow& row) {
    ToolStyleState& styles = *vm.styles();
    styles.setStrokeColor(color);
    styles.setArrowHeadStyle(row.headStyle);
    styles.setArrowLineStyle(row.lineStyle);
    styles.setStrokeWidth(row.width);
}

void applyLinePreset(EditorVM& vm, const CodableColor& color, const ToolStylePresets::StrokeRow& row) {
    ToolStyleState& styles = *vm.styles();
    styles.setStrokeColor(color);
    // This is the same field applyArrowPreset writes, so a line tile also changes the arrow line
    // style; the head style stays.
    styles.setArrowLineStyle(row.lineStyle);
    styles.setStrokeWidth(row.width);
}

void applyShapePreset(EditorVM& vm, const CodableColor& color, const ToolStylePresets::StrokeRow& row) {
    ToolStyleState& styles = *vm.styles();
    styles.setStrokeColor(color);
    styles.setStrokeWidth(row.width);
    styles.setShapeLineStyle(row.lineStyle);
    styles.setShapeFillColor(std::nullopt);
    styles.setShapeGradient(std::nullopt);
}

void applyPenPreset(EditorVM& vm, const CodableColor& color, double width) {
    vm.styles()->setStrokeColor(color);
    vm.styles()->setStrokeWidth(width);
}

void applyTextPreset(EditorVM& vm, const CodableColor& color, double fontSize) {
    vm.styles()->setStrokeColor(color);
    vm.styles()->setFontSize(fontSize);
}

void applyHighlighterPreset(EditorVM& vm, const CodableColor& color, double opacity) {
    // The opacity replaces the alpha of the given colour. Style and selected layer get this same
    // value, and the restyle runs whatever the current tool is.
    const CodableColor preset = color.withAlpha(opacity);
    vm.styles()->setStrokeColor(preset);
    vm.styles()->setStrokeWidth(ToolStylePresets::kHighlighterWidth);
    restyleSelectedHighlighter(vm, preset);
}

} // namespace vesk
