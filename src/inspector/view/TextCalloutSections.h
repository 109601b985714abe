#pragma once

#include <QString>

class QWidget;

namespace vesk {

class EditorVM;
class StyleSection;
class ToolOptionsState;

// The text and callout style sections: the rows of the text and callout styles in their
// order. Rows that come and go (the text background's corner and padding, the underline
// and strike pickers) are built once and shown while their condition holds.
StyleSection* textStyleSection(EditorVM& vm, QWidget* parent = nullptr);
// Besides the shared rows the callout section builds its Font Size row (one drag is one
// undo step on a selected callout) and its Outline width row, then the "Advanced" group.
StyleSection* calloutStyleSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

// The value text of the text section's Font Size: the size truncated, then " pt".
QString textFontSizeValueText(double fontSize);

} // namespace vesk
