#pragma once

#include "layers/CodableColor.h"

namespace vesk {

class EditorVM;

// Gives the selected highlighter `color` as one undo step: only when the selected layer is
// a highlighter that is itself (the same object) in the layer list and its colour differs
// by sameDeviceRGBColor. The copy keeps rectangle, shape, corner radius, underline
// thickness, shadow and opacity, is unlocked and becomes the selection. Returns whether
// the layer was replaced.
bool restyleSelectedHighlighter(EditorVM& vm, const CodableColor& color);

} // namespace vesk
