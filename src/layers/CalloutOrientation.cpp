// A callout carried along when the image turns or mirrors. Tails and body are stored
// unturned and drawn turned by `rotation`, so the body's centre and every tail are first
// taken to where they appear in the image, moved with the image, and then expressed again
// in the new callout's unturned frame.
#include "layers/CalloutLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"

#include <cmath>

namespace vesk {
namespace {

constexpr double kDefaultTailSize = 13;

QPointF unitVector(CalloutTailAnchor anchor) {
    switch (anchor) {
    case CalloutTailAnchor::top: return {0, -1};
    case CalloutTailAnchor::right: return {1, 0};
    case CalloutTailAnchor::bottom: return {0, 1};
    case CalloutTailAnchor::left: return {-1, 0};
    case CalloutTailAnchor::automatic: break;
    }
    return {};
}

CalloutTailAnchor anchorFacing(QPointF v) {
    if (std::abs(v.x()) > std::abs(v.y()))
        return v.x() > 0 ? CalloutTailAnchor::right : CalloutTailAnchor::left;
    return v.y() > 0 ? CalloutTailAnchor::bottom : CalloutTailAnchor::top;
}

} // namespace

LayerPtr CalloutLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const QRectF r = standardized(m_fields.rect);
    const double oldRotation = m_fields.rotation;
    // The implicit tail cannot follow a turn; it becomes an explicit one at its tip, and
    // the body keeps only its own part of the rect.
    const QRectF body = bodyRect();
    if (usesImplicitTail()) {
        f.tails = {QPointF(r.center().x() - 2, r.bottom())};
        f.tailColor.reset();
        f.tailSize = kDefaultTailSize;
        f.tailAnchor.reset();
    }

    const QPointF pivot = r.center();
    const QPointF bodyCentre = oldRotation != 0 ? rotatedAbout(body.center(), oldRotation, pivot) : body.center();
    const QRectF frameRect(bodyCentre.x() - body.width() / 2, bodyCentre.y() - body.height() / 2, body.width(),
                           body.height());
    const bool directional = m_fields.shape == CalloutShape::arrowRight;
    const OrientedFrame frame =
        directional
            ? orientedTurningFrame(frameRect, oldRotation, quarterTurns, mirrored, canvasSize, AngleRule::direction)
            : orientedSwappingFrame(frameRect, oldRotation, quarterTurns, mirrored, canvasSize);
    f.rect = frame.rect;
    f.rotation = frame.rotation;
    const QPointF newCentre = frame.rect.center();

    for (QPointF& tip : f.tails) {
        QPointF p = oldRotation != 0 ? rotatedAbout(tip, oldRotation, pivot) : tip;
        p = orientedPoint(p, quarterTurns, mirrored, canvasSize);
        tip = frame.rotation != 0 ? rotatedAbout(p, -frame.rotation, newCentre) : p;
    }

    if (f.gradient)
        f.gradient->angle = directional ? normalizedAngle(mirrored ? -f.gradient->angle : f.gradient->angle)
                                        : orientedDirectionAngle(f.gradient->angle, quarterTurns, mirrored);

    // An anchor cleared with the implicit tail above stays cleared.
    if (f.tailAnchor) {
        const QPointF seen = rotatedAbout(unitVector(*f.tailAnchor), oldRotation, QPointF());
        const QPointF moved = orientedVector(seen, quarterTurns, mirrored);
        f.tailAnchor = anchorFacing(rotatedAbout(moved, -frame.rotation, QPointF()));
    }
    return make(std::move(f), base());
}

} // namespace vesk
