#include "layers/ShadowStyle.h"

#include "foundation/Localization.h"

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

} // namespace vesk::ShadowStyles
