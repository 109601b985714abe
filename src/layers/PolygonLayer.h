#pragma once

#include "layers/DrawingLayer.h"
#include "layers/ShapeOutline.h"

#include <vector>

namespace vesk {

// A regular polygon or star inscribed in the circle of radius min(width, height) / 2
// about the centre of `rect`, turned by `rotation` radians about that centre.
class PolygonLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect;
        int sides = 5; // corners, or points of a star; 3 to 12
        CodableColor color;
        double strokeWidth = 1;
        ArrowLineStyle lineStyle = ArrowLineStyle::solid;
        std::optional<CodableColor> fillColor;
        std::optional<GradientFill> gradient;
        double rotation = 0;
        // 0.1 to 1; below 0.999999 the shape is a star whose inner corners lie at this
        // fraction of the outer radius.
        double innerRatio = 1;
    };

    static constexpr int kMinSides = 3;
    static constexpr int kMaxSides = 12;

    PolygonLayer(Fields fields, Base base = {});
    static std::shared_ptr<const PolygonLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::polygon; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The unturned corners; the first lies straight above the centre. None when `sides`
    // is not positive.
    std::vector<QPointF> vertices() const;

    // The sides count limited to 3…12, and the inner ratio to 0.1…1 (not-a-number
    // becoming 1), as every copy stores them.
    static int clampedSides(int sides);
    static double clampedInnerRatio(double ratio);

private:
    Fields m_fields;
};

} // namespace vesk
