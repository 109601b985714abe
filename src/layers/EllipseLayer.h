/*
 * Holds the fields of one ellipse and answers drawing, picking, moving and turning from them. A
 * move or turn leaves this object as it is and returns another layer.
 */
#pragma once

#include "layers/DrawingLayer.h"
#include "layers/ShapeOutline.h"

namespace vesk {

// An ellipse annotation inscribed in `rect`, turned by `rotation` radians about its
// centre.
class EllipseLayer final : public DrawingLayer {
public:
    struct Fields {
        // The frame before rotation; draw and hitTest pass it through standardized first.
        QRectF rect;
        CodableColor color;
        // Widens the hit margin too once it exceeds 8, where half of it passes the minimum of 4.
        double strokeWidth = 1;
        ArrowLineStyle lineStyle = ArrowLineStyle::solid;
        std::optional<CodableColor> fillColor;
        std::optional<GradientFill> gradient;
        double rotation = 0;
    };

    EllipseLayer(Fields fields, Base base = {});
    static std::shared_ptr<const EllipseLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::ellipse; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

private:
    Fields m_fields;
};

} // namespace vesk
