#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/StrokeStyle.h"

#include <QPainterPath>
#include <QSizeF>

#include <array>
#include <optional>

namespace vesk {

// The outline of a loupe.
enum class MagnifyShape { circle, rect, roundedRect };

inline constexpr RawValueTable<MagnifyShape, 3> kMagnifyShapes{{{
    {MagnifyShape::circle, "circle"}, {MagnifyShape::rect, "rect"}, {MagnifyShape::roundedRect, "roundedRect"},
}}};

namespace MagnifyShapes {
inline QString toRaw(MagnifyShape shape) { return kMagnifyShapes.toRaw(shape); }
inline std::optional<MagnifyShape> fromRaw(QStringView raw) { return kMagnifyShapes.fromRaw(raw); }
inline std::array<MagnifyShape, 3> allCases() { return kMagnifyShapes.allCases(); }
} // namespace MagnifyShapes

// A loupe: an outline that shows an enlarged copy of a smaller area of the image under
// it, with an optional border, casting the layer's shadow as one piece. The enlarged area
// lies under the loupe's centre, shifted by `sourceOffset`, so a loupe can stand beside
// the detail it enlarges.
class MagnifyLayer final : public DrawingLayer {
public:
    struct Fields {
        QPointF center; // canvas coordinates
        QSizeF size{0, 0};
        double zoomLevel = 2;
        MagnifyShape shape = MagnifyShape::circle;
        CodableColor borderColor;
        double borderWidth = 0; // 0: no border
        ArrowLineStyle borderStyle = ArrowLineStyle::solid;
        QSizeF sourceOffset{0, 0}; // shift of the enlarged area from the centre, canvas points
        std::optional<double> cornerRadius; // roundedRect only; absent: automatic
    };

    MagnifyLayer(Fields fields, Base base = {});
    static std::shared_ptr<const MagnifyLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::magnify; }
    // render() of the base image at a zero offset.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    // The loupe's rectangle grown by half the border, and 6 more with a shadow.
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // Draws the loupe from `source`, whose top-left pixel lies at `offset` in canvas
    // coordinates. Nothing at all (no border either) when the enlarged area lies wholly
    // outside the source.
    void render(QPainter& painter, const QImage& source, QPointF offset) const;

    // The rectangle of `size` centred on `center`.
    QRectF loupeRect() const;
    // The area that is enlarged, in canvas coordinates.
    QRectF sourceRect() const;
    double effectiveCornerRadius() const;
    QPainterPath outlinePath() const;

private:
    Fields m_fields;
};

} // namespace vesk
