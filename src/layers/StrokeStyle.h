#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The dash of every stroked outline, border and shaft.
enum class ArrowLineStyle { solid, dashed, dotted };

inline constexpr RawValueTable<ArrowLineStyle, 3> kArrowLineStyles{{{
    {ArrowLineStyle::solid, "solid"}, {ArrowLineStyle::dashed, "dashed"}, {ArrowLineStyle::dotted, "dotted"},
}}};

// One dash: lengths in image units, independent of the stroke width; the phase is 0.
struct DashPattern {
    double on = 0;
    double off = 0;
    bool operator==(const DashPattern&) const = default;
};

enum class LineCap { butt, round, square };

inline constexpr RawValueTable<LineCap, 3> kLineCaps{{{
    {LineCap::butt, "butt"}, {LineCap::round, "round"}, {LineCap::square, "square"},
}}};

enum class LineJoin { miter, round, bevel };

inline constexpr RawValueTable<LineJoin, 3> kLineJoins{{{
    {LineJoin::miter, "miter"}, {LineJoin::round, "round"}, {LineJoin::bevel, "bevel"},
}}};

namespace ArrowLineStyles {
inline QString toRaw(ArrowLineStyle style) { return kArrowLineStyles.toRaw(style); }
inline std::optional<ArrowLineStyle> fromRaw(QStringView raw) { return kArrowLineStyles.fromRaw(raw); }
inline std::array<ArrowLineStyle, 3> allCases() { return kArrowLineStyles.allCases(); }

// "Solid", "Dashed", "Dotted", through the localisation lookup.
QString displayName(ArrowLineStyle style);

// 8 on 5 off for dashed, 2 on 4 off for dotted; absent for a continuous line.
std::optional<DashPattern> dashPattern(ArrowLineStyle style);

// A dashed or dotted style.
inline bool isBroken(ArrowLineStyle style) { return style != ArrowLineStyle::solid; }
} // namespace ArrowLineStyles

namespace LineCaps {
inline QString toRaw(LineCap cap) { return kLineCaps.toRaw(cap); }
inline std::optional<LineCap> fromRaw(QStringView raw) { return kLineCaps.fromRaw(raw); }
inline std::array<LineCap, 3> allCases() { return kLineCaps.allCases(); }

// The cap of an arrow shaft, line or pen stroke: the stored cap, else round for a solid
// stroke and butt for a dashed or dotted one.
LineCap resolved(std::optional<LineCap> cap, ArrowLineStyle style);
} // namespace LineCaps

namespace LineJoins {
inline QString toRaw(LineJoin join) { return kLineJoins.toRaw(join); }
inline std::optional<LineJoin> fromRaw(QStringView raw) { return kLineJoins.fromRaw(raw); }
inline std::array<LineJoin, 3> allCases() { return kLineJoins.allCases(); }
} // namespace LineJoins

} // namespace vesk
