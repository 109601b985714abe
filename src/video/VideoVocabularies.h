#pragma once

#include "foundation/RawValueTable.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// What a timed annotation over the video draws; also which tool made it.
enum class AnnotationKind { text, image, arrow, line, callout, shape, highlight, spotlight };

inline constexpr RawValueTable<AnnotationKind, 8> kAnnotationKinds{{{
    {AnnotationKind::text, "text"}, {AnnotationKind::image, "image"}, {AnnotationKind::arrow, "arrow"},
    {AnnotationKind::line, "line"}, {AnnotationKind::callout, "callout"}, {AnnotationKind::shape, "shape"},
    {AnnotationKind::highlight, "highlight"}, {AnnotationKind::spotlight, "spotlight"},
}}};

// The corner the webcam overlay sits in, or `custom`: placed by its x and y.
enum class WebcamAnchor { topLeft, topRight, bottomLeft, bottomRight, custom };

inline constexpr RawValueTable<WebcamAnchor, 5> kWebcamAnchors{{{
    {WebcamAnchor::topLeft, "topLeft"}, {WebcamAnchor::topRight, "topRight"},
    {WebcamAnchor::bottomLeft, "bottomLeft"}, {WebcamAnchor::bottomRight, "bottomRight"},
    {WebcamAnchor::custom, "custom"},
}}};

// The outline through which the webcam picture shows.
enum class WebcamMaskShape { circle, rect, rounded };

inline constexpr RawValueTable<WebcamMaskShape, 3> kWebcamMaskShapes{{{
    {WebcamMaskShape::circle, "circle"}, {WebcamMaskShape::rect, "rect"}, {WebcamMaskShape::rounded, "rounded"},
}}};

// The placement preset last chosen for the webcam overlay.
enum class WebcamLayoutPreset { topLeft, topRight, bottomLeft, bottomRight, center, custom };

inline constexpr RawValueTable<WebcamLayoutPreset, 6> kWebcamLayoutPresets{{{
    {WebcamLayoutPreset::topLeft, "topLeft"}, {WebcamLayoutPreset::topRight, "topRight"},
    {WebcamLayoutPreset::bottomLeft, "bottomLeft"}, {WebcamLayoutPreset::bottomRight, "bottomRight"},
    {WebcamLayoutPreset::center, "center"}, {WebcamLayoutPreset::custom, "custom"},
}}};

// The size preset last chosen for the webcam overlay.
enum class WebcamSizePreset { small, medium, large, custom };

inline constexpr RawValueTable<WebcamSizePreset, 4> kWebcamSizePresets{{{
    {WebcamSizePreset::small, "small"}, {WebcamSizePreset::medium, "medium"},
    {WebcamSizePreset::large, "large"}, {WebcamSizePreset::custom, "custom"},
}}};

namespace AnnotationKinds {
inline QString toRaw(AnnotationKind kind) { return kAnnotationKinds.toRaw(kind); }
inline std::optional<AnnotationKind> fromRaw(QStringView raw) { return kAnnotationKinds.fromRaw(raw); }
inline std::array<AnnotationKind, 8> allCases() { return kAnnotationKinds.allCases(); }
} // namespace AnnotationKinds

namespace WebcamAnchors {
inline QString toRaw(WebcamAnchor anchor) { return kWebcamAnchors.toRaw(anchor); }
inline std::optional<WebcamAnchor> fromRaw(QStringView raw) { return kWebcamAnchors.fromRaw(raw); }
inline std::array<WebcamAnchor, 5> allCases() { return kWebcamAnchors.allCases(); }
} // namespace WebcamAnchors

namespace WebcamMaskShapes {
inline QString toRaw(WebcamMaskShape shape) { return kWebcamMaskShapes.toRaw(shape); }
inline std::optional<WebcamMaskShape> fromRaw(QStringView raw) { return kWebcamMaskShapes.fromRaw(raw); }
inline std::array<WebcamMaskShape, 3> allCases() { return kWebcamMaskShapes.allCases(); }
} // namespace WebcamMaskShapes

namespace WebcamLayoutPresets {
inline QString toRaw(WebcamLayoutPreset preset) { return kWebcamLayoutPresets.toRaw(preset); }
inline std::optional<WebcamLayoutPreset> fromRaw(QStringView raw) { return kWebcamLayoutPresets.fromRaw(raw); }
inline std::array<WebcamLayoutPreset, 6> allCases() { return kWebcamLayoutPresets.allCases(); }
// The identity of a preset in lists: its raw value.
inline QString id(WebcamLayoutPreset preset) { return toRaw(preset); }
} // namespace WebcamLayoutPresets

namespace WebcamSizePresets {
inline QString toRaw(WebcamSizePreset preset) { return kWebcamSizePresets.toRaw(preset); }
inline std::optional<WebcamSizePreset> fromRaw(QStringView raw) { return kWebcamSizePresets.fromRaw(raw); }
inline std::array<WebcamSizePreset, 4> allCases() { return kWebcamSizePresets.allCases(); }
inline QString id(WebcamSizePreset preset) { return toRaw(preset); }
} // namespace WebcamSizePresets

} // namespace vesk
