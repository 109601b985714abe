#pragma once

#include "inspector/rows/LabeledColorRow.h"

namespace vesk {

// The callout style's "Text color" row: the well, round white and black buttons and the
// eyedropper, all writing calloutTextColor.
LabeledColorRow* calloutTextColorRow(ToolStyleState* styles, std::unique_ptr<ColorSampler> sampler = nullptr,
                                     QWidget* parent = nullptr);

} // namespace vesk
