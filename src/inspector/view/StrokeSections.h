#pragma once

class QWidget;

namespace vesk {

class EditorVM;
class StyleSection;
class ToolOptionsState;

// The style sections of the stroke and shape tools. The arrow, pen, line and shape
// sections edit only the style of the next layer (the shape section's Selected Shape block
// aside); every highlighter row also restyles the selected highlighter, one undo step per
// distinct value.
StyleSection* arrowSection(EditorVM& vm, QWidget* parent = nullptr);
StyleSection* penSection(EditorVM& vm, QWidget* parent = nullptr);
StyleSection* lineSection(EditorVM& vm, QWidget* parent = nullptr);
StyleSection* highlighterSection(EditorVM& vm, QWidget* parent = nullptr);
// One section for the rectangle, ellipse and polygon tools: Corner shows with the
// rectangle tool, Sides and Star with the polygon tool.
StyleSection* shapeSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

} // namespace vesk
