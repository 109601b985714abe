#pragma once

class QWidget;

namespace vesk {

class EditorVM;
class StyleSection;
class ToolOptionsState;

// The style sections of the step, stamp and mosaic tools.
//
// The step section edits only the style of the next badge: no row touches a selected
// badge or takes an undo step. The stamp section edits the next stamp's style and, while
// a stamp is selected, turns and mirrors that stamp in place (a Rotate drag is one undo
// step). Every mosaic control restyles the selected mosaic too, one step per change, and
// "Auto Redact" scans the image for sensitive text.
StyleSection* stepSection(EditorVM& vm, QWidget* parent = nullptr);
StyleSection* stampSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);
StyleSection* mosaicSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

} // namespace vesk
