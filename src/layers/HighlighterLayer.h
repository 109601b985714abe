#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"

#include <QPainterPath>

#include <array>
#include <optional>

namespace vesk {

// Which part of its rectangle a highlighter fills.
enum class HighlighterShape { rect, rounded, ellipse, underline };

inline constexpr RawValueTable<HighlighterShape, 4> kHighlighterShapes{{{
    {HighlighterShape::rect, "rect"}, {HighlighterShape::rounded, "rounded"},
    {HighlighterShape::ellipse, "ellipse"}, {HighlighterShape::underline, "underline"},
}}};

namespace HighlighterShapes {
inline QString toRaw(HighlighterShape shape) { return kHighlighterShapes.toRaw(shape); }
inline std::optional<HighlighterShape> fromRaw(QStringView raw) { return kHighlighterShapes.fromRaw(raw); }
inline std::array<HighlighterShape, 4> allCases() { return kHighlighterShapes.allCases(); }
} // namespace HighlighterShapes

// The highlighter's mark: an area whose colour is multiplied onto what lies beneath, so
// it shows its colour over white, leaves black black, and darkens where marks overlap.
class HighlighterLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect;
        CodableColor color;
        HighlighterShape shape = HighlighterShape::rect;
        std::optional<double> cornerRadius;       // rounded only; absent: automatic
        std::optional<double> underlineThickness; // underline only; absent: automatic
    };

    HighlighterLayer(Fields fields, Base base = {});
    static std::shared_ptr<const HighlighterLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::highlighter; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    // `rect` as it is: no room for the shadow, nor for an underline bar taller than it.
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // Radius of the rounded shape: at most half the shorter side; automatically that,
    // but no more than 12.
    double effectiveCornerRadius() const;
    // Height of the underline bar: automatically 40% of the height but at least 6; a
    // requested thickness is kept within 1 and the height.
    double effectiveUnderlineThickness() const;
    // The underline bar: the full width, ending on the bottom edge (reaching above the
    // top edge when it is thicker than the rectangle).
    QRectF underlineBarRect() const;
    // The filled area for the current shape.
    QPainterPath fillPath() const;

private:
    Fields m_fields;
};

} // namespace vesk
