/*
 * Maps each shadow preset to its label, its parameters and the margin its shadow needs around a
 * drawing, the margin being derived from params() so that it follows any change to a preset.
 */
#include "layers/ShadowStyle.h"

#include "foundation/Localization.h"

#include <cmath>

namespace vesk::ShadowStyles {

QString displayName(ShadowStyle style) {
    switch (style) {
    case ShadowStyle::none: return localized("No Shadow");
    case ShadowStyle::soft: return localized("Soft");
    case ShadowStyle::hard: return localized("Hard");
    }
    return {};
}

std::optional<ShadowParams> params(ShadowStyle style) {
    switch (style) {
    case ShadowStyle::none: return std::nullopt;
    case ShadowStyle::soft: return ShadowParams{0.30, QPointF(2, -4), 8};
    case ShadowStyle::hard: return ShadowParams{0.45, QPointF(2, -3), 1};
    }
    return std::nullopt;
}

double paintReach(ShadowStyle style) {
    const auto shadow = params(style);
    if (!shadow)
        return 0;
    // Soft: sigma 4 gives 12 + 1 = 13, plus offsets 2 and 4 makes 19. Hard: sigma 0.5 gives 2 + 1
    // = 3, plus 2 and 3 makes 8.
    const double sigma = shadow->blur / 2;
    const double blur = sigma > 0 ? std::ceil(3 * sigma) + 1 : 0;
    return blur + std::abs(shadow->offset.x()) + std::abs(shadow->offset.y());
}

} // namespace vesk::ShadowStyles
