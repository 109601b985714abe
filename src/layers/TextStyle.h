#pragma once

#include "foundation/RawValueTable.h"

#include <QFont>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

// Paragraph alignment of text-bearing layers.
enum class TextAlign { left, center, right };

inline constexpr RawValueTable<TextAlign, 3> kTextAligns{{{
    {TextAlign::left, "left"}, {TextAlign::center, "center"}, {TextAlign::right, "right"},
}}};

// The look of an underline or a strikethrough.
enum class TextLineStyle { single, doubleLine, thick };

inline constexpr RawValueTable<TextLineStyle, 3> kTextLineStyles{{{
    {TextLineStyle::single, "single"}, {TextLineStyle::doubleLine, "double"}, {TextLineStyle::thick, "thick"},
}}};

enum class TextFontWeight { regular, medium, semibold, bold, heavy };

inline constexpr RawValueTable<TextFontWeight, 5> kTextFontWeights{{{
    {TextFontWeight::regular, "regular"}, {TextFontWeight::medium, "medium"},
    {TextFontWeight::semibold, "semibold"}, {TextFontWeight::bold, "bold"}, {TextFontWeight::heavy, "heavy"},
}}};

namespace TextAligns {
inline QString toRaw(TextAlign align) { return kTextAligns.toRaw(align); }
inline std::optional<TextAlign> fromRaw(QStringView raw) { return kTextAligns.fromRaw(raw); }
inline std::array<TextAlign, 3> allCases() { return kTextAligns.allCases(); }
// Where a line sits in the width it is aligned in: 0 left, 0.5 centre, 1 right.
double lineOffsetFactor(TextAlign align);
} // namespace TextAligns

namespace TextLineStyles {
inline QString toRaw(TextLineStyle style) { return kTextLineStyles.toRaw(style); }
inline std::optional<TextLineStyle> fromRaw(QStringView raw) { return kTextLineStyles.fromRaw(raw); }
inline std::array<TextLineStyle, 3> allCases() { return kTextLineStyles.allCases(); }
} // namespace TextLineStyles

namespace TextFontWeights {
inline QString toRaw(TextFontWeight weight) { return kTextFontWeights.toRaw(weight); }
inline std::optional<TextFontWeight> fromRaw(QStringView raw) { return kTextFontWeights.fromRaw(raw); }
inline std::array<TextFontWeight, 5> allCases() { return kTextFontWeights.allCases(); }

// "Regular", "Medium", "Semibold", "Bold", "Heavy", through the localisation lookup.
QString displayName(TextFontWeight weight);

// The weight asked of the desktop's own font.
QFont::Weight systemWeight(TextFontWeight weight);
// The weight on the 0–15 scale that named families were chosen by (5, 6, 8, 9, 12), and
// the Qt weight it stands for.
int fontManagerWeight(TextFontWeight weight);
QFont::Weight qtWeightForFontManagerWeight(int weight);
} // namespace TextFontWeights

// A font ready for laying out text at a size in image units. Qt rounds a font's pixel size
// to whole pixels, so text is laid out with `font` at a whole pixel size and every
// measurement and drawing is scaled by `scale` (no hinting, so the layout scales
// linearly). `size` is the requested size, `font.pixelSize() * scale`.
struct LayoutFont {
    QFont font;
    double scale = 1;
    double size = 0;
};

// The family of the desktop's general font, used wherever a layer names no family.
QString systemFontFamily();

// True when an installed family answers to `family` (letter case ignored).
bool isInstalledFontFamily(const QString& family);

// The font of text layers and callouts: the named family when one is installed under that
// name (with its weight chosen on the font-manager scale), else the desktop's font with
// its own weight; italic by the italic flag (slanted when the family has no italic face).
// A size that is not a positive number falls back to the standard size 13.
LayoutFont resolveTextFont(double size, TextFontWeight weight, const QString& family, bool italic);

} // namespace vesk
