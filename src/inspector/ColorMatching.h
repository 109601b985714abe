#pragma once

#include "layers/CodableColor.h"

namespace vesk {

// The tolerant colour test behind every selected swatch and colour tile: red, green and
// blue each differ by strictly less than 0.05; alpha is not compared. Our model colours are
// sRGB, the device space of the screens we draw on, so no conversion comes first. A colour
// with a component that is not a finite number matches nothing, not even itself.
bool isNearlyEqual(const CodableColor& a, const CodableColor& b);

} // namespace vesk
