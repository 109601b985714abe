#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/StepStyle.h"
#include "layers/StrokeStyle.h"
#include "layers/TextBlock.h"
#include "layers/TextStyle.h"

#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <mutex>

namespace vesk {

// A numbered badge marking a step of a procedure: a filled shape centred on `center`
// with its label (the number written in the chosen sequence) in the middle.
class StepLayer final : public DrawingLayer {
public:
    struct Fields {
        QPointF center;               // centre of the round part of the badge
        std::int64_t number = 1;
        CodableColor color;           // badge fill
        double radius = 16;           // half the badge's height; base size of the label
        CodableColor textColor;
        StepSequence sequence = StepSequence::numeric;
        StepShape shape = StepShape::circle;
        CodableColor outlineColor;
        double outlineWidth = 0;      // 0: none; stored as max(0, value), not-a-number as 0
        TextFontWeight fontWeight = TextFontWeight::bold;
        ArrowLineStyle outlineStyle = ArrowLineStyle::solid;
        QString fontFamily;           // empty: the desktop's font
        std::optional<double> cornerRadius; // rounded square only; unset: from radius
    };

    StepLayer(Fields fields, Base base = {});
    static std::shared_ptr<const StepLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::step; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    QString label() const { return StepSequences::label(m_fields.number, m_fields.sequence); }
    // The label's font size: radius for one character, then 0.82, 0.64 and at least 0.55
    // of it as the label grows.
    double labelFontSize() const;
    const LayoutFont& labelFont() const;
    // 2r by 2r with its top-left corner r up and left of the centre; 2.35r wide for the
    // teardrop.
    QRectF badgeFrame() const;
    double roundedCornerRadius() const;
    QPainterPath badgePath(const QRectF& frame) const;
    static QPainterPath teardropPath(const QRectF& frame);

private:
    struct Label {
        LayoutFont font;
        TextBlock block;
    };
    const Label& laidLabel() const;

    Fields m_fields;
    mutable std::once_flag m_labelOnce;
    mutable std::unique_ptr<const Label> m_label;
};

} // namespace vesk
