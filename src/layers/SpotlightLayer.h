#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/MosaicShape.h"
#include "layers/StrokeStyle.h"

#include <QPainterPath>

#include <optional>

namespace vesk {

// Draws attention to one area: darkens the whole image except inside its outline, and
// can frame the area with a border. Several spotlights each darken everything outside
// their own outline, so their dimming adds up. Shadow and opacity play no part (always
// soft and 1).
class SpotlightLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect; // the lit area, canvas coordinates
        double dimAlpha = 0.5; // opacity of the darkening, 0…1
        MosaicShape shape = MosaicShape::rect; // polygon is drawn as rect
        CodableColor borderColor;
        double borderWidth = 0; // 0: no border; kept non-negative
        std::optional<double> cornerRadius; // roundedRect only; absent: automatic
        ArrowLineStyle borderStyle = ArrowLineStyle::solid;
        std::optional<CodableColor> dimColor; // absent: black
    };

    explicit SpotlightLayer(Fields fields);
    static std::shared_ptr<const SpotlightLayer> make(Fields fields);

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::spotlight; }
    // Dims the base image's whole rectangle outside the outline (even-odd fill).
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
