/*
 * Compares style snapshots by tolerance and reduces colours and snapshots to integers. The hash is
 * built to agree with the comparison, so a change to the fields in one has to be weighed against
 * the other.
 */
#include "editor/ToolStyleSnapshot.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

int byteComponent(double value) {
    // std::clamp would let NaN through, and converting NaN to int is undefined.
    if (std::isnan(value))
        return 0;
    // Truncation towards zero, as the packed form always did; clamping first keeps the
    // conversion defined for infinities and out-of-range components.
    return static_cast<int>(std::clamp(value * 255.0, 0.0, 255.0));
}

} // namespace

bool colorsNearlyEqual(const CodableColor& a, const CodableColor& b) {
    return withinTolerance(a.r, b.r, 0.02) && withinTolerance(a.g, b.g, 0.02) && withinTolerance(a.b, b.b, 0.02) && withinTolerance(a.a, b.a, 0.05);
}

// Gives 0xRRGGBB and drops alpha: (0.93, 0.27, 0.27) becomes 237, 68, 68, so 0xED4444.
int packedRGB(const CodableColor& color) {
    return (byteComponent(color.r) << 16) | (byteComponent(color.g) << 8) | byteComponent(color.b);
}

// Not transitive: stroke widths 3 and 3.4 are nearly equal, as are 3.4 and 3.8, but 3 and 3.8 are
// not.
bool ToolStyleSnapshot::nearlyEquals(const ToolStyleSnapshot& o) const {
    return colorsNearlyEqual(color, o.color) && colorsNearlyEqual(mosaicSolidColor, o.mosaicSolidColor) &&
           colorsNearlyEqual(textOutlineColor, o.textOutlineColor) &&
           withinTolerance(strokeWidth, o.strokeWidth, 0.5) && withinTolerance(fontSize, o.fontSize, 0.5) &&
           withinTolerance(arrowHeadSize, o.arrowHeadSize, 0.5) && withinTolerance(mosaicBlockSize, o.mosaicBlockSize, 0.5) &&
           withinTolerance(blurRadius, o.blurRadius, 0.5) && withinTolerance(stampSize, o.stampSize, 0.5) &&
           withinTolerance(opacity, o.opacity, 0.05) &&
           withinTolerance(arrowStartSize, o.arrowStartSize, 0.1) && withinTolerance(arrowEndSize, o.arrowEndSize, 0.1) &&
           arrowHeadStyle == o.arrowHeadStyle && arrowLineStyle == o.arrowLineStyle &&
           mosaicStyle == o.mosaicStyle && mosaicShape == o.mosaicShape && shadow == o.shadow &&
           textFontWeight == o.textFontWeight &&
           penSmoothCurves == o.penSmoothCurves && arrowHeadOutline == o.arrowHeadOutline &&
           textUnderline == o.textUnderline && textStrike == o.textStrike &&
           stampSymbol == o.stampSymbol && textFontFamily == o.textFontFamily && textAlign == o.textAlign;
}

// Takes in only fields that nearlyEquals compares exactly, so nearly equal styles hash alike.
// Hashing a stroke width would break that, as 3 and 3.2 would give different values.
std::size_t hashValue(const ToolStyleSnapshot& snapshot) {
    std::size_t seed = 0;
    seed = qHash(ArrowHeadStyles::toRaw(snapshot.arrowHeadStyle), seed);
    seed = qHash(ArrowLineStyles::toRaw(snapshot.arrowLineStyle), seed);
    return seed;
}

} // namespace vesk
