/*
 * Declares a line layer that hands out its fields read-only, and whose moving and orienting return
 * another layer instead of changing this one.
 */
#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/StrokeStyle.h"

#include <optional>

namespace vesk {

// The plain straight line annotation.
class LineLayer final : public DrawingLayer {
public:
    struct Fields {
        QPointF start;
        QPointF end;
        CodableColor color;
        // Beyond the drawn thickness, it widens the hit tolerance and the margin of bounds().
        double strokeWidth = 1;
        ArrowLineStyle lineStyle = ArrowLineStyle::solid;
        std::optional<LineCap> lineCap; // absent: round when solid, butt when dashed or dotted
    };

    LineLayer(Fields fields, Base base = {});
    static std::shared_ptr<const LineLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::line; }
    // The base image is not used; a line depends on its own fields alone.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

private:
    Fields m_fields;
};

} // namespace vesk
