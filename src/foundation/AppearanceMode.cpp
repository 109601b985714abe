/*
 * Gives each appearance mode its display text in the user's language; a value outside the enum
 * gives an empty string.
 */
#include "foundation/AppearanceMode.h"

#include "foundation/Localization.h"

namespace vesk::AppearanceModes {

QString title(AppearanceMode mode) {
    switch (mode) {
    case AppearanceMode::system: return localized("Follow system");
    case AppearanceMode::light: return localized("Light");
    case AppearanceMode::dark: return localized("Dark");
    }
    return {};
}

} // namespace vesk::AppearanceModes
