/*
 * Makes slider rows bound to the selected layer. Each public function supplies a range and
 * callbacks into SelectedLayerEdits, while the shared helper fixes when typed text is committed
 * and connects the row to the editor's signals, so it reads its value again after a change. The
 * callbacks hold plain pointers to the editor and the options state, so both must outlive the row.
 */
#include "inspector/rows/SelectedLayerRows.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/SelectedLayerEdits.h"
#include "inspector/rows/NumericSliderRow.h"

namespace vesk {

namespace {

NumericSliderRow* selectedLayerRow(EditorVM& vm, NumericRowSpec spec, std::function<double()> get,
                           std::function<void(double)> set, QWidget* parent) {
    // Both flags are set here, whatever the caller's spec says, so the rows can't differ in how
    // typed text turns into undo steps.
    spec.commitWhileTyping = false;
    spec.commitOnlyTypedText = true;
    auto* row = new NumericSliderRow(std::move(spec), std::move(get), std::move(set), parent);
    // The row is the receiver, so Qt drops these connections when it is destroyed.
    QObject::connect(&vm, &EditorVM::selectedLayerChanged, row, &NumericSliderRow::refresh);
    QObject::connect(&vm, &EditorVM::layersChanged, row, &NumericSliderRow::refresh);
    return row;
}

} // namespace

NumericSliderRow* calloutFontSizeRow(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;
    // Typed sizes snap to the grid that starts at 10: "13" lies 1.5 steps up, rounds to 2 steps
    // and stores 14.
    NumericSliderRow* row = selectedLayerRow(
        vm,
        {localized("Font Size"), 72, 10, 120, 2, 1, 0, QStringLiteral("pt"),
         [model, view](bool editing) { SelectedLayerEdits::calloutSliderEditingChanged(*model, *view, editing); }},
        [model] { return SelectedLayerEdits::calloutFontSizeValue(*model); },
        [model, view](double size) { SelectedLayerEdits::setCalloutFontSize(*model, *view, size); }, parent);
    // With no callout selected the row shows the tool style's size, which has a change signal of
    // its own.
    QObject::connect(vm.styles(), &ToolStyleState::fontSizeChanged, row, &NumericSliderRow::refresh);
    return row;
}

NumericSliderRow* shapeRotateRow(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;
    // Typed angles are clamped, not wrapped: "270" stores 180, not −90.
    return selectedLayerRow(
        vm,
        {localized("Rotate"), 72, -180, 180, 1, 1, 0, QStringLiteral("°"),
         [model, view](bool editing) { SelectedLayerEdits::shapeRotationSliderEditingChanged(*model, *view, editing); }},
        [model] { return SelectedLayerEdits::selectedShapeRotationDegrees(*model); },
        [model, view](double degrees) { SelectedLayerEdits::setSelectedShapeRotationDegrees(*model, *view, degrees); },
        parent);
}

NumericSliderRow* stampRotateRow(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;
    // Same range and unit as the shape row, but all three callbacks go to the stamp functions.
    return selectedLayerRow(
        vm,
        {localized("Rotate"), 72, -180, 180, 1, 1, 0, QStringLiteral("°"),
         [model, view](bool editing) { SelectedLayerEdits::stampRotationSliderEditingChanged(*model, *view, editing); }},
        [model] { return SelectedLayerEdits::selectedStampRotationDegrees(*model); },
        [model, view](double degrees) { SelectedLayerEdits::setSelectedStampRotationDegrees(*model, *view, degrees); },
        parent);
}

} // namespace vesk
