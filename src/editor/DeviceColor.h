#pragma once

#include "layers/CodableColor.h"

namespace vesk {

// Whether two colours look the same on screen: in device RGB, red, green, blue and alpha
// each differ by less than 0.01. A colour with a component that is not a finite number
// has no device colour, and so differs from every colour, itself included.
bool sameDeviceRGBColor(const CodableColor& a, const CodableColor& b);

} // namespace vesk
