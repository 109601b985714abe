#pragma once

#include "layers/CodableColor.h"

#include <QLineF>
#include <QPainterPath>
#include <QRectF>

namespace vesk {

class LayerPainter;

// The two-colour linear gradient that shapes, callout bodies and fill layers can use
// instead of a flat fill colour.
struct GradientFill {
    CodableColor startColor;
    CodableColor endColor;
    // Direction of the gradient line in radians, in the shape's own frame (y down: 0 runs
    // left to right, π/2 top to bottom).
    double angle = 0;

    // Exact equality: colours component by component, angles numerically (so π and -π
    // differ).
    bool operator==(const GradientFill& other) const {
        return startColor == other.startColor && angle == other.angle && endColor == other.endColor;
    }

    // Blue to purple, top to bottom: what switching a gradient on starts from.
    static GradientFill defaultGradient();

    // The line the gradient runs along over `rect`: through its centre along `angle`,
    // reaching half the rectangle's diagonal to either side.
    QLineF lineFor(const QRectF& rect) const;

    // Fills `path` (non-zero winding) with the gradient laid over `rect`, continued with
    // the end colours beyond the line's ends. The painter is already in the shape's frame.
    void fill(LayerPainter& painter, const QPainterPath& path, const QRectF& rect) const;
};

} // namespace vesk
