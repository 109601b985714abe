#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/MosaicShape.h"
#include "layers/StrokeStyle.h"

#include <QPainterPath>

#include <optional>

namespace vesk {

// Covers one element of a captured interface with a flat, opaque shape in one colour,
// optionally bordered. The shadow is carried (from the tool's style) but not drawn;
// opacity is always 1.
class SimplifyLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect; // the covered element, canvas coordinates
        CodableColor fillColor; // stored opaque
        MosaicShape shape = MosaicShape::rect; // polygon is drawn as rect
        CodableColor borderColor;
        double borderWidth = 0; // 0: no border; kept non-negative
        std::optional<double> cornerRadius; // roundedRect only; absent: automatic
        ArrowLineStyle borderStyle = ArrowLineStyle::solid;
    };

    explicit SimplifyLayer(Fields fields, ShadowStyle shadow = ShadowStyle::none);
    static std::shared_ptr<const SimplifyLayer> make(Fields fields, ShadowStyle shadow = ShadowStyle::none);

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::simplify; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    // `rect` grown by half the border.
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    QPainterPath shapePath() const;

private:
    Fields m_fields;
};

} // namespace vesk
