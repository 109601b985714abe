#pragma once

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QWidget;

namespace vesk::detail {

// The small pieces the settings sections (Video, Background, Canvas, Effects, Tracks,
// Webcam) share: the value text at the end of a slider row and the mini check box.

// Caption face, placeholder colour, `width` wide, right-aligned.
QLabel* valueText(int width, QWidget* parent);
// A check box at the mini size with a localised title.
QCheckBox* miniCheckBox(const char* key, QWidget* parent);
// A bare horizontal row with no margins.
QHBoxLayout* plainRow(int spacing = -1);

} // namespace vesk::detail
