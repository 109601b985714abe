#pragma once

#include "inspector/rows/LabeledColorRow.h"

namespace vesk {

// What the no-background button does: the clear colour, which draws no background.
void clearTextBackground(ToolStyleState& styles);

// The text style's "BG" row: the well, the no-background button, the desktop's yellow,
// white and black, and the eyedropper, all writing textBackgroundColor.
LabeledColorRow* textBackgroundRow(ToolStyleState* styles, std::unique_ptr<ColorSampler> sampler = nullptr,
                                   QWidget* parent = nullptr);

} // namespace vesk
