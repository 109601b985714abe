#pragma once

#include "layers/CodableColor.h"

// The full-strength colours the layer tests draw with: easy to tell apart on a white canvas.
namespace vesk::test {

inline const CodableColor kRed{1, 0, 0, 1};
inline const CodableColor kBlue{0, 0, 1, 1};

} // namespace vesk::test
