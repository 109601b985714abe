#include "inspector/ColorMatching.h"

#include <cmath>

namespace vesk {

namespace {

bool componentsFinite(const CodableColor& c) {
    // Alpha takes part here even though it is not compared: a damaged colour has no
    // device form at all, so it must not light up a swatch.
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// Components arrive as decimal fractions (0.98 against 0.93) whose binary difference lands
// a hair either side of 0.05; a difference that is 0.05 as written must not match, so the
// bound sits just below it, far under any visible difference.
bool closeEnough(double x, double y) { return std::abs(x - y) < 0.05 - 1e-9; }

} // namespace

bool isNearlyEqual(const CodableColor& a, const CodableColor& b) {
    if (!componentsFinite(a) || !componentsFinite(b))
        return false;
    return closeEnough(a.r, b.r) && closeEnough(a.g, b.g) && closeEnough(a.b, b.b);
}

} // namespace vesk
