#pragma once

class QWidget;

namespace vesk {

class EditorVM;
class NumericSliderRow;
class ToolOptionsState;

// The numeric rows that change the selected layer, for the section frames to place. A
// drag is one undo step (the state's SliderDragUndo pair); a typed value is committed on
// Return or on leaving the field, so "90" typed is one step to 90 and never a step to 9
// on the way. Each row shows the selection again whenever it or the layers change.

// "Font Size", 10…120 in steps of 2: the selected callout's size, else the tool style's;
// a write stores the style's size and resizes the selected callout.
NumericSliderRow* calloutFontSizeRow(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);
// "Rotate", −180…180°: the selected rectangle, ellipse or polygon.
NumericSliderRow* shapeRotateRow(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);
// "Rotate", −180…180°: the selected stamp.
NumericSliderRow* stampRotateRow(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

} // namespace vesk
