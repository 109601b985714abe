#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"
#include "layers/StrokeStyle.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

class LayerPainter;

// The outline of the area a mosaic hides, and of the area a spotlight lights or a simplify
// box covers.
enum class MosaicShape { rect, roundedRect, ellipse, polygon };

inline constexpr RawValueTable<MosaicShape, 4> kMosaicShapes{{{
    {MosaicShape::rect, "rect"}, {MosaicShape::roundedRect, "roundedRect"},
    {MosaicShape::ellipse, "ellipse"}, {MosaicShape::polygon, "polygon"},
}}};

namespace MosaicShapes {
inline QString toRaw(MosaicShape shape) { return kMosaicShapes.toRaw(shape); }
inline std::optional<MosaicShape> fromRaw(QStringView raw) { return kMosaicShapes.fromRaw(raw); }
inline std::array<MosaicShape, 4> allCases() { return kMosaicShapes.allCases(); }

// "Rect", "Rounded", "Ellipse", "Polygon", through the localisation lookup.
QString displayName(MosaicShape shape);

// The corner radius of a rounded outline of `rect`. Without a requested radius: 18% of
// the shorter side, kept within 4…24 and never above half the shorter side. With one:
// the request limited to half the shorter side, and 0 for a negative or not-a-number
// request.
double roundedCornerRadius(const QRectF& rect, std::optional<double> cornerRadius);

// The outline the spotlight and simplify layers share: a rounded rectangle, the
// inscribed ellipse, or (for rect and polygon) the rectangle itself.
QPainterPath boxOutline(const QRectF& rect, MosaicShape shape, std::optional<double> cornerRadius);
// The hit test that goes with boxOutline: the outline contains the point (rounded), the
// inscribed ellipse does (ellipse), or `bounds` grown by 4 does (rect, polygon).
bool boxOutlineHit(const QRectF& rect, MosaicShape shape, const QPainterPath& outline, const QRectF& bounds,
                   QPointF point);
} // namespace MosaicShapes

// The corners of the default polygon outline, relative to its rectangle (0…1).
const std::array<QPointF, 5>& defaultMosaicPolygon();

// Shape helpers the effect layers share. Rectangles are read in standard form.
namespace EffectShapes {
QPainterPath ellipsePath(const QRectF& rect);
// ((x - cx) / rx)² + ((y - cy) / ry)² ≤ 1 for the ellipse inscribed in `rect`; never
// true when a radius is 0.
bool insideInscribedEllipse(const QRectF& rect, QPointF point);
// A value that is negative or not a number counts as 0.
double nonNegative(double value);
// Strokes the border of a loupe, spotlight or simplify box along `outline`: centred on
// it, butt caps, the style's dash pattern. Nothing unless `width` is greater than 0.
void strokeBorder(LayerPainter& painter, const QPainterPath& outline, const CodableColor& color, double width,
                  ArrowLineStyle style);
} // namespace EffectShapes

} // namespace vesk
