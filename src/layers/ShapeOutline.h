#pragma once

#include "layers/CodableColor.h"
#include "layers/GradientFill.h"
#include "layers/StrokeStyle.h"

#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;

namespace vesk {

class DrawingLayer;

// The outline and fill of a closed shape (rectangle, ellipse, polygon), turned by
// `rotation` radians about the centre of its frame.
struct ShapeOutline {
    CodableColor color;
    double strokeWidth = 1;
    ArrowLineStyle lineStyle = ArrowLineStyle::solid;
    std::optional<CodableColor> fillColor; // absent: unfilled
    std::optional<GradientFill> gradient;  // replaces fillColor when present

    bool operator==(const ShapeOutline&) const = default;
};

namespace ShapeDrawing {

// The outline and fill of a shape layer's fields (every shape kind stores them under the
// same names).
template <class Fields>
ShapeOutline outlineOf(const Fields& f) {
    return {f.color, f.strokeWidth, f.lineStyle, f.fillColor, f.gradient};
}

struct Join {
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
};

// Draws `shape` (given in the unturned frame `rect`) with the layer's alpha and shadow:
// the gradient or flat fill first, then the outline. The shadow falls from both.
void draw(QPainter& painter, const DrawingLayer& layer, const QPainterPath& shape, const QRectF& rect,
          double rotation, const ShapeOutline& outline, Join join = {});

// `point` in the shape's unturned frame: turned back by `rotation` about the centre.
QPointF unturned(QPointF point, const QRectF& rect, double rotation);

// The bounds of a shape drawn in its frame `rect` (rectangle, ellipse): the frame grown by
// half the stroke width and the shadow's room, then turned about its centre.
QRectF frameBounds(const DrawingLayer& layer, const QRectF& rect, double strokeWidth, double rotation);

// Takes a negative or not-a-number corner radius to 0.
double sanitizedCornerRadius(double radius);

} // namespace ShapeDrawing

} // namespace vesk
