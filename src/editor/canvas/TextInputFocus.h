#pragma once

class QWidget;

namespace vesk {

// Whether `widget` (the focus widget, say) is a place where the user types text: a line
// or text edit, a spin box, an editable combo box or the canvas's inline text field, or
// lies inside one within its window. Keys that would also be commands go to such a
// widget first.
bool isTextInput(const QWidget* widget);

} // namespace vesk
