/*
 * Draws, hit-tests, moves and turns a highlighter mark whose outline is worked out from its fields
 * on each call. fillPath turns the shape into a path, with the corner radius or underline bar
 * worked out by the effective... helpers, and draw fills that path. Moving or turning leaves the
 * layer as it is: a copy of the fields is changed and a new layer made from it.
 */
#include "layers/HighlighterLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"
#include "layers/MosaicShape.h"

#include <algorithm>
#include <cmath>

namespace vesk {

HighlighterLayer::HighlighterLayer(Fields fields, Base base)
    : DrawingLayer(ToolKind::highlighter, base), m_fields(std::move(fields)) {}

std::shared_ptr<const HighlighterLayer> HighlighterLayer::make(Fields fields, Base base) {
    return std::make_shared<const HighlighterLayer>(std::move(fields), base);
}

double HighlighterLayer::effectiveCornerRadius() const {
    const QRectF r = standardized(m_fields.rect);
    const double half = 0.5 * std::min(r.width(), r.height());
    // A 100 x 40 rectangle has a half of 20 and gets 12; a 100 x 16 one gets 8.
    if (!m_fields.cornerRadius)
        return std::min(half, 12.0);
    // A NaN request ends up as half, since std::min keeps its first argument when the comparison
    // is false.
    return EffectShapes::nonNegative(std::min(half, *m_fields.cornerRadius));
}

double HighlighterLayer::effectiveUnderlineThickness() const {
    const double h = standardized(m_fields.rect).height();
    // std::max would hand a NaN height on, so it is tested first. Heights of 10 and 40 give 6 and
    // 16.
    if (!m_fields.underlineThickness)
        return std::isnan(h) ? 6.0 : std::max(0.4 * h, 6.0);
    const double requested = *m_fields.underlineThickness;
    if (std::isnan(requested))
        return 1.0;
    // The lower limit is applied last, so it wins over the height in a rectangle less than 1 high.
    return std::max(std::min(requested, h), 1.0);
}

QRectF HighlighterLayer::underlineBarRect() const {
    const QRectF r = standardized(m_fields.rect);
    const double t = effectiveUnderlineThickness();
    return {r.x(), r.y() + r.height() - t, r.width(), t};
}

QPainterPath HighlighterLayer::fillPath() const {
    switch (m_fields.shape) {
    case HighlighterShape::rect: return roundedRectPath(m_fields.rect, 0);
    case HighlighterShape::rounded: return roundedRectPath(m_fields.rect, effectiveCornerRadius());
    case HighlighterShape::ellipse: return EffectShapes::ellipsePath(m_fields.rect);
    case HighlighterShape::underline: return roundedRectPath(underlineBarRect(), 0);
    }
    return {};
}

void HighlighterLayer::draw(QPainter& painter, const QImage&) const {
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    // Multiply mixes with what the painter's device already holds, so the mark needs the layers
    // beneath drawn first and has no use for the base image. It must be set before the fill.
    lp.setBlendMode(BlendMode::multiply);
    lp.fillPath(fillPath(), m_fields.color, Qt::WindingFill);
}

QRectF HighlighterLayer::bounds() const { return m_fields.rect; }

// The rounded shape is tested against the very path that draw fills, so its cut-off corners do not
// count; the underline is tested by its bar, not by the whole rectangle.
bool HighlighterLayer::hitTest(QPointF point) const {
    switch (m_fields.shape) {
    case HighlighterShape::rect: return hitsGrownBounds(m_fields.rect, point);
    case HighlighterShape::rounded: return fillPath().contains(point);
    case HighlighterShape::ellipse: return EffectShapes::insideInscribedEllipse(m_fields.rect, point);
    case HighlighterShape::underline: return hitsGrownBounds(underlineBarRect(), point);
    }
    return false;
}

LayerPtr HighlighterLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr HighlighterLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    // A turned underline would no longer sit under the text it marked: it becomes a plain
    // mark over the bar it drew. A flip alone keeps it an underline.
    if (f.shape == HighlighterShape::underline && quarterTurns % 4 != 0) {
        // The bar is read from m_fields, not from the copy, and fixes an automatic thickness: a
        // 100 x 40 rectangle turned once becomes a mark 16 wide and 100 high.
        f.rect = orientedRect(underlineBarRect(), quarterTurns, mirrored, canvasSize);
        f.shape = HighlighterShape::rect;
        f.cornerRadius.reset();
        f.underlineThickness.reset();
    } else {
        f.rect = orientedRect(f.rect, quarterTurns, mirrored, canvasSize);
    }
    return make(std::move(f), base());
}

} // namespace vesk
