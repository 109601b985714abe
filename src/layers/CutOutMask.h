#pragma once

#include "foundation/RawValueTable.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

// Which way a cut-out band runs: a horizontal band spans the width and its cut removes
// rows; a vertical band spans the height and its cut removes columns.
enum class CutOutOrientation { horizontal, vertical };

inline constexpr RawValueTable<CutOutOrientation, 2> kCutOutOrientations{{{
    {CutOutOrientation::horizontal, "horizontal"}, {CutOutOrientation::vertical, "vertical"},
}}};

// The shape of both edges of a band.
enum class CutOutEdgeStyle { straight, torn, zigzag, wave };

inline constexpr RawValueTable<CutOutEdgeStyle, 4> kCutOutEdgeStyles{{{
    {CutOutEdgeStyle::straight, "straight"}, {CutOutEdgeStyle::torn, "torn"},
    {CutOutEdgeStyle::zigzag, "zigzag"}, {CutOutEdgeStyle::wave, "wave"},
}}};

namespace CutOutOrientations {
inline QString toRaw(CutOutOrientation o) { return kCutOutOrientations.toRaw(o); }
inline std::optional<CutOutOrientation> fromRaw(QStringView raw) { return kCutOutOrientations.fromRaw(raw); }
inline std::array<CutOutOrientation, 2> allCases() { return kCutOutOrientations.allCases(); }
inline CutOutOrientation swapped(CutOutOrientation o) {
    return o == CutOutOrientation::horizontal ? CutOutOrientation::vertical : CutOutOrientation::horizontal;
}
} // namespace CutOutOrientations

namespace CutOutEdgeStyles {
inline QString toRaw(CutOutEdgeStyle s) { return kCutOutEdgeStyles.toRaw(s); }
inline std::optional<CutOutEdgeStyle> fromRaw(QStringView raw) { return kCutOutEdgeStyles.fromRaw(raw); }
inline std::array<CutOutEdgeStyle, 4> allCases() { return kCutOutEdgeStyles.allCases(); }
// "Line", "Torn", "Zigzag", "Wave", through the localisation lookup.
QString displayName(CutOutEdgeStyle style);
} // namespace CutOutEdgeStyles

// The outline of a band with its two edges. Every user of a band's shape (the layer, its
// orientation changes, the stored form, the previews and the cutter's seam) builds it
// here, and it is a pure function of its arguments: the same band always shows the same
// edge. The torn edge's pattern is seeded from the rectangle's position.
namespace CutOutMask {

// The closed outline of the band `rect` (read in standard form): first edge along the
// minimum side, then back along the other. A straight band is its rectangle.
QPainterPath makeMaskPath(const QRectF& rect, CutOutOrientation orientation, CutOutEdgeStyle edgeStyle,
                          double density, double depth);

// How far an edge swings from its straight line for a band `thickness` thick.
double amplitude(CutOutEdgeStyle edgeStyle, double thickness, double depth);
// The number of straight segments along an edge `length` long (1 for straight).
int segmentCount(CutOutEdgeStyle edgeStyle, double length, double density);
// The value noise of the torn edge: smooth, in -1…1.
double noise(double k, double z);

// Density and depth as the edges use them.
double clampedDensity(double density);
double clampedDepth(double depth);

} // namespace CutOutMask

} // namespace vesk
