#pragma once

#include "layers/DrawingLayer.h"
#include "layers/ShapeOutline.h"

namespace vesk {

// A rectangle annotation with optional rounded corners, turned by `rotation` radians
// about the centre of `rect`.
class RectLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect;
        CodableColor color;
        double strokeWidth = 1;
        ArrowLineStyle lineStyle = ArrowLineStyle::solid;
        std::optional<CodableColor> fillColor;
        std::optional<GradientFill> gradient;
        double rotation = 0;
        double cornerRadius = 0; // requested; the drawn radius is effectiveCornerRadius()
    };

    RectLayer(Fields fields, Base base = {});
    static std::shared_ptr<const RectLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::rect; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The corner radius limited to half the shorter side.
    double effectiveCornerRadius() const;
    // The outline of the unturned shape.
    QPainterPath shapePath() const;

private:
    Fields m_fields;
};

} // namespace vesk
