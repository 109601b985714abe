#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// How the application looks: following the desktop's colour scheme, or always light or
// dark. Stored as its raw value.
enum class AppearanceMode { system, light, dark };

inline constexpr RawValueTable<AppearanceMode, 3> kAppearanceModes{{{
    {AppearanceMode::system, "system"},
    {AppearanceMode::light, "light"},
    {AppearanceMode::dark, "dark"},
}}};

namespace AppearanceModes {
inline QString toRaw(AppearanceMode mode) { return kAppearanceModes.toRaw(mode); }
inline std::optional<AppearanceMode> fromRaw(QStringView raw) { return kAppearanceModes.fromRaw(raw); }
inline std::array<AppearanceMode, 3> allCases() { return kAppearanceModes.allCases(); }
// The display text, through the localisation lookup.
QString title(AppearanceMode mode);
} // namespace AppearanceModes

// Puts an appearance into effect for the whole application. The settings store calls it
// when the user changes the mode; the widget layer implements it.
class AppearanceApplier {
public:
    virtual ~AppearanceApplier() = default;
    virtual void applyAppearance(AppearanceMode mode) = 0;
};

} // namespace vesk
