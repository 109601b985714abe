#pragma once

#include "foundation/RawValueTable.h"

#include <QPointF>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The drop-shadow preset of a layer.
enum class ShadowStyle { none, soft, hard };

inline constexpr RawValueTable<ShadowStyle, 3> kShadowStyles{{{
    {ShadowStyle::none, "none"}, {ShadowStyle::soft, "soft"}, {ShadowStyle::hard, "hard"},
}}};

// The shadow a preset casts. The offset keeps the y-up sense the presets were tuned in:
// a negative y falls below the shape on screen. `blur` is the blur amount; the painter
// turns it into a Gaussian of standard deviation blur / 2.
struct ShadowParams {
    double alpha = 0;   // of the black shadow colour
    QPointF offset;     // device pixels, y up
    double blur = 0;
    bool operator==(const ShadowParams&) const = default;
};

namespace ShadowStyles {
inline QString toRaw(ShadowStyle style) { return kShadowStyles.toRaw(style); }
inline std::optional<ShadowStyle> fromRaw(QStringView raw) { return kShadowStyles.fromRaw(raw); }
inline std::array<ShadowStyle, 3> allCases() { return kShadowStyles.allCases(); }

// "No Shadow", "Soft", "Hard", through the localisation lookup.
QString displayName(ShadowStyle style);

// The shadow of the preset; absent for `none`, which leaves whatever shadow is set.
std::optional<ShadowParams> params(ShadowStyle style);

// How far beyond a drawing operation the preset's shadow can leave pixels, in device
// pixels: the reach of the blur (three standard deviations, rounded up, and one more)
// plus the offset on both axes. 0 for `none`.
double paintReach(ShadowStyle style);
} // namespace ShadowStyles

} // namespace vesk
