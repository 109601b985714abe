/*
 * Darkens the base image around one outline and frames that outline with an optional border. The
 * dimming is a single path holding both the image rectangle and the outline, filled by the
 * even-odd rule, so the lit area is simply left unpainted. Moves and turns change only the
 * rectangle and build a new layer through make().
 */
#include "layers/SpotlightLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

namespace vesk {
namespace {

SpotlightLayer::Fields withInvariants(SpotlightLayer::Fields f) {
    f.borderWidth = EffectShapes::nonNegative(f.borderWidth);
    return f;
}

} // namespace

SpotlightLayer::SpotlightLayer(Fields fields)
    : DrawingLayer(ToolKind::spotlight, Base{ShadowStyle::soft, 1.0}), m_fields(withInvariants(std::move(fields))) {}

std::shared_ptr<const SpotlightLayer> SpotlightLayer::make(Fields fields) {
    return std::make_shared<const SpotlightLayer>(std::move(fields));
}

QPainterPath SpotlightLayer::shapePath() const {
    return MosaicShapes::boxOutline(m_fields.rect, m_fields.shape, m_fields.cornerRadius);
}

void SpotlightLayer::draw(QPainter& painter, const QImage& baseImage) const {
    const Fields& f = m_fields;
    const QPainterPath outline = shapePath();
    QPainterPath dimmed;
    // An image point inside the outline is enclosed twice and stays clear, while one outside it is
    // enclosed once and is dimmed. A winding fill could darken the lit area too.
    dimmed.addRect(QRectF(0, 0, baseImage.width(), baseImage.height()));
    dimmed.addPath(outline);
    LayerPainter lp(painter);
    lp.fillPath(dimmed, f.dimColor.value_or(CodableColor::black()).withAlpha(f.dimAlpha), Qt::OddEvenFill);
    EffectShapes::strokeBorder(lp, outline, f.borderColor, f.borderWidth, f.borderStyle);
}

// Covers the lit area and its border only, not the dimming, which draw() spreads over the whole
// base image.
QRectF SpotlightLayer::bounds() const { return rectGrown(m_fields.rect, m_fields.borderWidth / 2); }

bool SpotlightLayer::hitTest(QPointF point) const {
    return MosaicShapes::boxOutlineHit(m_fields.rect, m_fields.shape, shapePath(), bounds(), point);
}

LayerPtr SpotlightLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    return make(std::move(f));
}

LayerPtr SpotlightLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    f.rect = orientedRect(f.rect, quarterTurns, mirrored, canvasSize);
    return make(std::move(f));
}

} // namespace vesk
