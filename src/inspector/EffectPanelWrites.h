#pragma once

#include "layers/CodableColor.h"

#include <array>
#include <optional>

namespace vesk {

class EditorVM;

// ----- Spotlight ------------------------------------------------------------------------
// The dim colour presets: black, the platform's dark grey, a night blue and a dark red.
inline constexpr std::array<CodableColor, 4> kDimColorPresets{{
    {0, 0, 0, 1},
    {0.333, 0.333, 0.333, 1},
    {0.05, 0.1, 0.25, 1},
    {0.25, 0.05, 0.05, 1},
}};
bool isDimColorOn(const EditorVM& vm);
// On keeps a colour already chosen, else black; off forgets it, so the next on is black.
void setDimColorOn(EditorVM& vm, bool on);
// The well shows the dim colour (black while there is none) and stores picks opaque.
CodableColor dimColorWellColor(const EditorVM& vm);
void setDimColorFromWell(EditorVM& vm, const CodableColor& color);
void pickDimColorPreset(EditorVM& vm, const CodableColor& preset);

// ----- Simplify -------------------------------------------------------------------------
// The block colours offered beside the well: black and three greys.
inline constexpr std::array<CodableColor, 4> kSimplifyPalette{{
    {0, 0, 0, 1},
    {0.3, 0.3, 0.3, 1},
    {0.55, 0.55, 0.55, 1},
    {0.85, 0.85, 0.85, 1},
}};
// Marked when the drawing colour nearly equals it (alpha not compared).
bool isSimplifySwatchSelected(const EditorVM& vm, const CodableColor& swatch);
void pickSimplifySwatch(EditorVM& vm, const CodableColor& swatch);
// The well shows the drawing colour opaque and stores picks opaque; the eyedropper too.
CodableColor simplifyWellColor(const EditorVM& vm);
void setSimplifyColorFromPicker(EditorVM& vm, const CodableColor& color);

// ----- Corner switches ------------------------------------------------------------------
// What an effect tool's corner switch stores: its first value when switched on (12 for the
// spotlight and simplify, 32 for the loupe, whose lens is larger), automatic when off.
inline constexpr double kEffectCornerFirstValue = 12;
inline constexpr double kMagnifyCornerFirstValue = 32;
inline std::optional<double> cornerSwitchValue(bool on, double firstValue) {
    return on ? std::optional<double>(firstValue) : std::nullopt;
}

} // namespace vesk
