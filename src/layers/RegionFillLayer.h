#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/EncodedImageMemo.h"

#include <QImage>

#include <optional>

namespace vesk {

// A fill of the pixels a flood fill or global fill selected: the mask painted in one
// colour, or, when transparent, erased. The mask is shared between copies, never
// duplicated by a move.
class RegionFillLayer final : public DrawingLayer {
public:
    struct Fields {
        CodableColor color;
        double alpha = 1;
        QRectF maskRect; // the image rectangle the mask covers, in pixels
        QImage mask;     // 8-bit grey of maskRect's size: 255 filled, 0 not
        QPointF seedPoint;
        double tolerance = 0; // percent, 0…100
        bool transparent = false; // erase instead of paint
        bool globalMode = false;  // the mask came from the global fill
    };

    RegionFillLayer(Fields fields, Base base = {ShadowStyle::soft, 1.0});
    // A layer whose mask is the one `encoded` holds the bytes of (a moved copy, or a mask
    // read from those bytes).
    RegionFillLayer(Fields fields, Base base, std::shared_ptr<EncodedImageMemo> encoded);
    static std::shared_ptr<const RegionFillLayer> make(Fields fields, Base base = {ShadowStyle::soft, 1.0});

    const Fields& fields() const { return m_fields; }
    // The mask's encoded bytes, shared with every layer moved from this one.
    EncodedImageMemo& encodedMask() const { return *m_encoded; }

    std::optional<LayerKind> kind() const override { return LayerKind::regionFill; }
    // Only the masked pixels change; shadow and opacity play no part.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    // Null when the mask cannot be turned.
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

private:
    Fields m_fields;
    std::shared_ptr<EncodedImageMemo> m_encoded;
};

} // namespace vesk
