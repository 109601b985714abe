#pragma once

#include "layers/CalloutStyle.h"
#include "layers/CodableColor.h"

#include <QString>

namespace vesk {

class ToolStyleState;

// The writes of the callout's colour, gradient and override rows. They edit the callout
// tool style only: no layer, no undo step, no recent style.

// A solid body colour from a swatch, the picker or the eyedropper: stored opaque in the
// shared colour, and the gradient ends, so the body shows the colour just chosen.
void pickCalloutFillColor(ToolStyleState& styles, const CodableColor& color);
// A swatch reads as chosen only while the body has no gradient.
bool isCalloutFillSwatchSelected(const ToolStyleState& styles, const CodableColor& swatch);

// Edits of the gradient in place; nothing while no gradient is set. Picked colours are
// stored opaque; the angle is given in degrees and stored in radians.
void setCalloutGradientStartColor(ToolStyleState& styles, const CodableColor& color);
void setCalloutGradientEndColor(ToolStyleState& styles, const CodableColor& color);
void setCalloutGradientAngleDegrees(ToolStyleState& styles, double degrees);
double calloutGradientAngleDegrees(const ToolStyleState& styles);

// What switching an override on stores, read from the style at that moment.
double calloutDefaultCornerRadius(CalloutShape shape);
double calloutFirstTailSize(CalloutTailStyle style);
void setCalloutCornerOverride(ToolStyleState& styles, bool on);
void setCalloutTailColorOverride(ToolStyleState& styles, bool on);
void setCalloutTailSizeOverride(ToolStyleState& styles, bool on);
void setCalloutTailLineOverride(ToolStyleState& styles, bool on);

} // namespace vesk
