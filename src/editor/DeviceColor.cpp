#include "editor/DeviceColor.h"

#include <cmath>

namespace vesk {
namespace {

bool isFinite(const CodableColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

} // namespace

bool sameDeviceRGBColor(const CodableColor& a, const CodableColor& b) {
    // The model keeps sRGB components, which is the device space of the screens we draw
    // on, so the comparison needs no conversion beyond the finiteness check.
    if (!isFinite(a) || !isFinite(b))
        return false;
    return std::abs(a.r - b.r) < 0.01 && std::abs(a.g - b.g) < 0.01 && std::abs(a.b - b.b) < 0.01 &&
           std::abs(a.a - b.a) < 0.01;
}

} // namespace vesk
