#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/StrokeStyle.h"

#include <QPainterPath>

#include <optional>
#include <vector>

namespace vesk {

// A freehand stroke of the pen tool through the sampled mouse positions, drawn with
// straight segments or smoothed into quadratic curves.
class PenLayer final : public DrawingLayer {
public:
    struct Fields {
        std::vector<QPointF> points; // in drawing order
        CodableColor color;
        double strokeWidth = 1;
        bool smoothCurves = false;
        ArrowLineStyle lineStyle = ArrowLineStyle::solid;
        std::optional<LineCap> lineCap;   // absent: round when solid, butt when dashed or dotted
        std::optional<LineJoin> lineJoin; // absent: round
    };

    PenLayer(Fields fields, Base base = {});
    static std::shared_ptr<const PenLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::pen; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The stroked path: through every point, or with smoothing (and at least 3 points)
    // from the first point through the midpoints of the inner segments, each reached by a
    // quadratic curve controlled by the point before it, to the last point. Empty with
    // fewer than 2 points.
    QPainterPath strokePath() const;

    // When this stroke is `earlier` with points added at its end, in the same style, a
    // stroke over the part where the two can differ (from `earlier`'s second-to-last
    // point on: the smoothed curve changes there): its bounds hold every pixel that the
    // growth changed. Null otherwise.
    std::shared_ptr<const PenLayer> tailSince(const PenLayer& earlier) const;

private:
    Fields m_fields;
    QRectF m_bounds; // the points' box grown by the stroke's reach, made once
};

} // namespace vesk
