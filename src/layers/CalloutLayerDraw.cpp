// Drawing of the callout: tails under the body, the body's fill and outline, then the
// text, all turned together about the centre of the callout's rectangle. The shadow stays
// set throughout, so every part casts its own.
#include "layers/CalloutLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

namespace vesk {

void CalloutLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    const QRectF r = standardized(f.rect);
    if (!(r.width() > 4 && r.height() > 4))
        return;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    if (f.rotation != 0) {
        const QPointF centre = r.center();
        lp.translate(centre.x(), centre.y());
        lp.rotate(f.rotation);
        lp.translate(-centre.x(), -centre.y());
    }

    if (!f.tails.empty()) {
        for (const QPointF& tip : f.tails)
            drawTail(lp, tip);
    } else if (f.tailStyle != CalloutTailStyle::none) {
        lp.fillPath(polygonPath(implicitTailPoints()), f.color);
    }

    const QRectF body = layout().body;
    const QPainterPath path = bodyPath(body);
    if (f.gradient)
        f.gradient->fill(lp, path, body);
    else
        lp.fillPath(path, f.color);
    if (f.outlineColor && f.outlineWidth > 0) {
        StrokeSpec stroke;
        stroke.color = *f.outlineColor;
        stroke.width = f.outlineWidth;
        applyOutlineDash(f.outlineStyle, stroke);
        lp.strokePath(path, stroke);
    }
    drawText(lp);
}

void CalloutLayer::drawText(LayerPainter& painter) const {
    const Layout& laid = layout();
    if (!laid.block)
        return;
    painter.save();
    if (m_fields.shape == CalloutShape::cloud || m_fields.shape == CalloutShape::arrowRight)
        painter.clipToPath(bodyPath(laid.body));
    // The frame is not enlarged for a text taller than it: lines that do not fit whole
    // are left out.
    const TextBlock& block = *laid.block;
    block.paint(painter, laid.textRect.topLeft(), m_fields.textColor.toQColor(), true,
                block.linesFitting(laid.textRect.height()));
    painter.restore();
}

} // namespace vesk
