/*
 * Paints one colour or gradient over a rectangle taken from the base image at draw time. No area
 * is stored, so moving gives a plain copy and turning changes just the gradient's angle.
 */
#include "layers/FillLayer.h"

#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {

double FillLayer::clampedAlpha(double alpha) {
    // A damaged alpha leaves the fill visible rather than silently gone.
    if (std::isnan(alpha))
        return kMaxAlpha;
    // std::clamp would let a value that is not a number through, hence the test above. An alpha of
    // 0.01 becomes 0.05.
    return std::clamp(alpha, kMinAlpha, kMaxAlpha);
}

FillLayer::FillLayer(Fields fields) : DrawingLayer(ToolKind::fill, Base{ShadowStyle::soft, 1.0}), m_fields(std::move(fields)) {
    // Copies made by offsetBy and oriented pass through here too, so the range holds for them.
    m_fields.alpha = clampedAlpha(m_fields.alpha);
}

std::shared_ptr<const FillLayer> FillLayer::make(Fields fields) { return std::make_shared<const FillLayer>(std::move(fields)); }

void FillLayer::draw(QPainter& painter, const QImage& baseImage) const {
    const QRectF imageRect(0, 0, baseImage.width(), baseImage.height());
    QPainterPath area;
    area.addRect(imageRect);
    LayerPainter lp(painter);
    if (m_fields.gradient) {
        // A gradient gets its alpha through the painter, a plain colour through withAlpha.
        lp.setAlpha(m_fields.alpha);
        m_fields.gradient->fill(lp, area, imageRect);
    } else {
        lp.fillPath(area, m_fields.color.withAlpha(m_fields.alpha), Qt::WindingFill);
    }
}

LayerPtr FillLayer::offsetBy(double, double) const { return make(m_fields); }

LayerPtr FillLayer::oriented(int quarterTurns, bool mirrored, QSizeF) const {
    Fields f = m_fields;
    if (f.gradient)
        f.gradient->angle = orientedDirectionAngle(f.gradient->angle, quarterTurns, mirrored);
    return make(std::move(f));
}

} // namespace vesk
