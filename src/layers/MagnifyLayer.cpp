/*
 * Draws a loupe by cropping the source pixels under the enlarged area, scaling them up and
 * clipping them to the outline. The geometry methods derive the loupe, the enlarged area and the
 * outline from the fields, and render() combines them, drawing picture and border in one
 * transparency layer. Moving and orienting return new layers built from changed copies of the
 * fields.
 */
#include "layers/MagnifyLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"
#include "layers/MosaicShape.h"

#include <algorithm>
#include <cmath>

namespace vesk {
MagnifyLayer::MagnifyLayer(Fields fields, Base base)
    : DrawingLayer(ToolKind::magnify, base), m_fields(std::move(fields)) {
    // Its picture changes with whatever moves below its source, its outline (which casts
    // the shadow) does not.
    keepShadows();
}

std::shared_ptr<const MagnifyLayer> MagnifyLayer::make(Fields fields, Base base) {
    return std::make_shared<const MagnifyLayer>(std::move(fields), base);
}

QRectF MagnifyLayer::loupeRect() const {
    const QSizeF s = m_fields.size;
    return standardized(QRectF(m_fields.center - QPointF(s.width() / 2, s.height() / 2), s));
}

// A loupe of 100 by 60 at zoom 2 enlarges an area of 50 by 30 around the shifted centre. The size
// is divided by the zoom, so render() turns away a zero, negative or non-finite zoom before
// calling this.
QRectF MagnifyLayer::sourceRect() const {
    const QSizeF s = m_fields.size / m_fields.zoomLevel;
    const QPointF c = m_fields.center + QPointF(m_fields.sourceOffset.width(), m_fields.sourceOffset.height());
    return standardized(QRectF(c - QPointF(s.width() / 2, s.height() / 2), s));
}

// For a loupe of 100 by 60 an absent radius gives 12, and a stored 50 is cut to 30, half the
// shorter side.
double MagnifyLayer::effectiveCornerRadius() const {
    const QRectF r = loupeRect();
    const double shorter = std::min(r.width(), r.height());
    if (!m_fields.cornerRadius)
        return 0.2 * shorter;
    return EffectShapes::nonNegative(std::min(0.5 * shorter, *m_fields.cornerRadius));
}

QPainterPath MagnifyLayer::outlinePath() const {
    const QRectF r = loupeRect();
    switch (m_fields.shape) {
    // A loupe that is not square gets the circle of its shorter side; hitTest() uses the same
    // radius.
    case MagnifyShape::circle: {
        const double side = std::min(r.width(), r.height());
        return EffectShapes::ellipsePath(QRectF(m_fields.center - QPointF(side / 2, side / 2), QSizeF(side, side)));
    }
    case MagnifyShape::rect: return roundedRectPath(r, 0);
    case MagnifyShape::roundedRect: return roundedRectPath(r, effectiveCornerRadius());
    }
    return {};
}

void MagnifyLayer::draw(QPainter& painter, const QImage& baseImage) const { render(painter, baseImage, QPointF(0, 0)); }

void MagnifyLayer::render(QPainter& painter, const QImage& source, QPointF offset) const {
    const Fields& f = m_fields;
    if (!std::isfinite(f.zoomLevel) || f.zoomLevel <= 0 || source.isNull())
        return;
    // From canvas coordinates to pixels of the source image.
    const QRectF s = sourceRect().translated(-offset);
    if (!isFiniteRect(s))
        return;
    const QRectF inside = s.intersected(QRectF(QPointF(0, 0), QSizeF(source.size())));
    if (inside.isEmpty())
        return;
    // Rounds outward to whole pixels so that partly covered ones are included. QRect's second
    // corner is inclusive, hence the -1: 10.3 to 20.6 becomes pixels 10 to 20.
    const QRect crop = QRect(QPoint(static_cast<int>(std::floor(inside.left())), static_cast<int>(std::floor(inside.top()))),
                             QPoint(static_cast<int>(std::ceil(inside.right())) - 1,
                                    static_cast<int>(std::ceil(inside.bottom())) - 1))
                           .intersected(source.rect());
    if (crop.isEmpty())
        return;
    const QImage pixels = source.copy(crop);
    if (pixels.isNull())
        return;
    // Where the enlarged area runs off the image, the rest of the loupe keeps its place.
    const QRectF loupe = loupeRect();
    // The crop's distance from the exact area is scaled too, which keeps fractions in place. At
    // zoom 2, an area starting at 10.3 with a crop from 10 puts the target 0.6 left of the loupe,
    // where the clip cuts it; an area starting at -5 puts it 10 to the right.
    const QRectF target(loupe.topLeft() + f.zoomLevel * (QPointF(crop.topLeft()) - s.topLeft()),
                        QSizeF(crop.size()) * f.zoomLevel);
    const QPainterPath outline = outlinePath();

    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    // The shadow is cast by the finished loupe, border included.
    const double borderReach = f.borderWidth > 0 && std::isfinite(f.borderWidth) ? f.borderWidth : 0.0;
    // The group is blurred into its shadow as one image, so it needs room for the blur.
    const double shadowRoom = shadow() != ShadowStyle::none ? 32.0 : 0.0;
    lp.beginTransparencyLayer(rectGrown(outline.boundingRect(), borderReach + 2 + shadowRoom));
    // The clip is for the picture only. Without the restore, whatever the border paints outside
    // the outline would be cut off.
    lp.save();
    lp.clipToPath(outline, Qt::WindingFill);
    lp.drawImage(target, pixels);
    lp.restore();
    EffectShapes::strokeBorder(lp, outline, f.borderColor, f.borderWidth, f.borderStyle);
    // Only here do the opacity and shadow set before the group take effect, on picture and border
    // together.
    lp.endTransparencyLayer();
}

QRectF MagnifyLayer::bounds() const {
    return rectGrown(loupeRect(), m_fields.borderWidth * 0.5 + (shadow() != ShadowStyle::none ? 6.0 : 0.0));
}

bool MagnifyLayer::hitTest(QPointF point) const {
    // The circle is tested without its border or any margin; the other shapes go by their bounds.
    if (m_fields.shape == MagnifyShape::circle) {
        const QRectF r = loupeRect();
        const double radius = 0.5 * std::min(r.width(), r.height());
        return radius > 0 && distance(point, m_fields.center) <= radius;
    }
    return hitsGrownBounds(bounds(), point);
}

LayerPtr MagnifyLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.center += QPointF(dx, dy); // the enlarged area is relative and moves with it
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr MagnifyLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    f.center = orientedPoint(f.center, quarterTurns, mirrored, canvasSize);
    // The remainder of a negative number is negative in C++, so 4 is added: -1 becomes 3 turns.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    if (turns % 2 == 1)
        f.size.transpose();
    double dx = f.sourceOffset.width(), dy = f.sourceOffset.height();
    if (mirrored)
        dx = -dx;
    // The offset is a direction, not a position, so the canvas size plays no part. Each turn maps
    // (dx, dy) to (-dy, dx), clockwise with y pointing down: (10, 4) becomes (-4, 10). The
    // mirroring has to come first, as swapping the two gives another result for odd turns.
    for (int i = 0; i < turns; ++i) {
        const double nx = -dy;
        dy = dx;
        dx = nx;
    }
    f.sourceOffset = QSizeF(dx, dy);
    return make(std::move(f), base());
}

} // namespace vesk
