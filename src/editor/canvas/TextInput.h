#pragma once

class QWidget;

namespace vesk {

// Whether `widget`, or a parent of it inside its window, takes typed text: a line edit, a
// text edit, a spin box, an editable combo box or the canvas's inline text field. Keys
// that mean something to text (Delete, paste) are left to such a widget.
bool isTextInput(const QWidget* widget);

} // namespace vesk
