#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The body shape of a callout.
enum class CalloutShape { speechBubble, rectangle, arrowRight, roundedRect, cloud };

inline constexpr RawValueTable<CalloutShape, 5> kCalloutShapes{{{
    {CalloutShape::speechBubble, "speechBubble"}, {CalloutShape::rectangle, "rectangle"},
    {CalloutShape::arrowRight, "arrowRight"}, {CalloutShape::roundedRect, "roundedRect"},
    {CalloutShape::cloud, "cloud"},
}}};

// The kind of every tail of a callout.
enum class CalloutTailStyle { none, triangle, arrow };

inline constexpr RawValueTable<CalloutTailStyle, 3> kCalloutTailStyles{{{
    {CalloutTailStyle::none, "none"}, {CalloutTailStyle::triangle, "triangle"}, {CalloutTailStyle::arrow, "arrow"},
}}};

// The edge tails leave the body from; `automatic` (raw value "auto") picks it per tip.
enum class CalloutTailAnchor { automatic, top, right, bottom, left };

inline constexpr RawValueTable<CalloutTailAnchor, 5> kCalloutTailAnchors{{{
    {CalloutTailAnchor::automatic, "auto"}, {CalloutTailAnchor::top, "top"}, {CalloutTailAnchor::right, "right"},
    {CalloutTailAnchor::bottom, "bottom"}, {CalloutTailAnchor::left, "left"},
}}};

namespace CalloutShapes {
inline QString toRaw(CalloutShape shape) { return kCalloutShapes.toRaw(shape); }
inline std::optional<CalloutShape> fromRaw(QStringView raw) { return kCalloutShapes.fromRaw(raw); }
inline std::array<CalloutShape, 5> allCases() { return kCalloutShapes.allCases(); }
// "Speech", "Rect", "Arrow", "Rounded", "Cloud", through the localisation lookup.
QString displayName(CalloutShape shape);
} // namespace CalloutShapes

namespace CalloutTailStyles {
inline QString toRaw(CalloutTailStyle style) { return kCalloutTailStyles.toRaw(style); }
inline std::optional<CalloutTailStyle> fromRaw(QStringView raw) { return kCalloutTailStyles.fromRaw(raw); }
inline std::array<CalloutTailStyle, 3> allCases() { return kCalloutTailStyles.allCases(); }
// "None", "Triangle", "Arrow", through the localisation lookup.
QString displayName(CalloutTailStyle style);
} // namespace CalloutTailStyles

namespace CalloutTailAnchors {
inline QString toRaw(CalloutTailAnchor anchor) { return kCalloutTailAnchors.toRaw(anchor); }
inline std::optional<CalloutTailAnchor> fromRaw(QStringView raw) { return kCalloutTailAnchors.fromRaw(raw); }
inline std::array<CalloutTailAnchor, 5> allCases() { return kCalloutTailAnchors.allCases(); }
} // namespace CalloutTailAnchors

} // namespace vesk
