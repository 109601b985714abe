/*
 * Gives a line style its localised label, its dash lengths and the cap used when none is stored;
 * all are plain lookups without state.
 */
#include "layers/StrokeStyle.h"

#include "foundation/Localization.h"

namespace vesk {

QString ArrowLineStyles::displayName(ArrowLineStyle style) {
    switch (style) {
    case ArrowLineStyle::solid: return localized("Solid");
    case ArrowLineStyle::dashed: return localized("Dashed");
    case ArrowLineStyle::dotted: return localized("Dotted");
    }
    // Reached only by a value outside the three enumerators, which gets an empty label.
    return {};
}

std::optional<DashPattern> ArrowLineStyles::dashPattern(ArrowLineStyle style) {
    switch (style) {
    case ArrowLineStyle::solid: return std::nullopt;
    case ArrowLineStyle::dashed: return DashPattern{8, 5};
    case ArrowLineStyle::dotted: return DashPattern{2, 4};
    }
    return std::nullopt;
}

LineCap LineCaps::resolved(std::optional<LineCap> cap, ArrowLineStyle style) {
    if (cap)
        return *cap;
    // A round cap would lengthen each dash at both ends and eat into the gaps.
    return style == ArrowLineStyle::solid ? LineCap::round : LineCap::butt;
}

} // namespace vesk
