/*
 * Covers a rectangle with an opaque shape and an optional border. Each construction, including the
 * copies made by a move or a turn, passes through withInvariants(), so drawing and bounds can rely
 * on an opaque fill and a cleaned border width. Drawing and hit testing both start from
 * shapePath(), which keeps the clickable shape equal to the visible one.
 */
#include "layers/SimplifyLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

namespace vesk {
namespace {

SimplifyLayer::Fields withInvariants(SimplifyLayer::Fields f) {
    // Overrides whatever alpha the caller gave; a translucent fill would let the covered content
    // show through.
    f.fillColor.a = 1;
    f.borderWidth = EffectShapes::nonNegative(f.borderWidth);
    return f;
}

} // namespace

SimplifyLayer::SimplifyLayer(Fields fields, ShadowStyle shadow)
    : DrawingLayer(ToolKind::simplify, Base{shadow, 1.0}), m_fields(withInvariants(std::move(fields))) {}

std::shared_ptr<const SimplifyLayer> SimplifyLayer::make(Fields fields, ShadowStyle shadow) {
    return std::make_shared<const SimplifyLayer>(std::move(fields), shadow);
}

QPainterPath SimplifyLayer::shapePath() const {
    return MosaicShapes::boxOutline(m_fields.rect, m_fields.shape, m_fields.cornerRadius);
}

void SimplifyLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    const QPainterPath outline = shapePath();
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.fillPath(outline, f.fillColor, Qt::WindingFill);
    EffectShapes::strokeBorder(lp, outline, f.borderColor, f.borderWidth, f.borderStyle);
}

// Half the border lies outside the outline: a width of 6 grows the rectangle by 3 on each side.
QRectF SimplifyLayer::bounds() const { return rectGrown(m_fields.rect, m_fields.borderWidth / 2); }

bool SimplifyLayer::hitTest(QPointF point) const {
    return MosaicShapes::boxOutlineHit(m_fields.rect, m_fields.shape, shapePath(), bounds(), point);
}

LayerPtr SimplifyLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    return make(std::move(f), shadow());
}

LayerPtr SimplifyLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    f.rect = orientedRect(f.rect, quarterTurns, mirrored, canvasSize);
    return make(std::move(f), shadow());
}

} // namespace vesk
