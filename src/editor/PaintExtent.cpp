#include "editor/PaintExtent.h"

#include "editor/CompositePass.h"
#include "layers/CutOutLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"

namespace vesk {
namespace {

// Antialiased edges and the whole-pixel tiles the painter draws operations in reach a
// little past the geometry.
constexpr double kEdgeReach = 2;

QRectF united(const QRectF& a, const QRectF& b) {
    if (!isFiniteRect(a) || !isFiniteRect(b))
        return {};
    return standardized(a).united(standardized(b));
}

QRectF finiteOrEmpty(const QRectF& rect) {
    const QRectF r = standardized(rect);
    return isFiniteRect(r) ? r : QRectF();
}

QRectF grownForShadow(const DrawingLayer& layer, const QRectF& drawn) {
    const QRectF r = finiteOrEmpty(drawn);
    if (r.isNull())
        return {};
    return rectGrown(r, ShadowStyles::paintReach(layer.shadow()) + kEdgeReach);
}

} // namespace

QRectF paintExtent(const DrawingLayer& layer, QSizeF baseSize) {
    const auto kind = layer.kind();
    if (!kind)
        return {};
    const QRectF base(QPointF(0, 0), baseSize);
    switch (*kind) {
    case LayerKind::eraserStroke: {
        const auto stroke = static_cast<const EraserStrokeLayer&>(layer).strokeBounds();
        return stroke ? rectGrown(finiteOrEmpty(*stroke), 1 + kEdgeReach) : QRectF();
    }
    case LayerKind::fill:
        return base;
    case LayerKind::spotlight: {
        // Dims all of the base outside its outline; no shadow.
        const QRectF own = finiteOrEmpty(layer.bounds());
        return own.isNull() ? QRectF() : united(base, rectGrown(own, kEdgeReach));
    }
    case LayerKind::mosaic: {
        // Filtered pixels inside the outline only (a polygon may leave its rectangle);
        // mosaics cast no shadow.
        const auto& mosaic = static_cast<const MosaicLayer&>(layer);
        const QRectF own = united(mosaic.fields().rect, mosaic.clipPath().boundingRect());
        return own.isNull() ? QRectF() : rectGrown(own, kEdgeReach);
    }
    case LayerKind::cutOut: {
        const auto& cut = static_cast<const CutOutLayer&>(layer);
        const QRectF own = united(cut.fields().rect, cut.maskPath().boundingRect());
        return own.isNull() ? QRectF() : rectGrown(own, kEdgeReach);
    }
    case LayerKind::highlighter: {
        // Its bounds leave out an underline bar taller than the rectangle.
        const auto& marker = static_cast<const HighlighterLayer&>(layer);
        return grownForShadow(layer, united(marker.fields().rect, marker.underlineBarRect()));
    }
    default:
        return grownForShadow(layer, layer.bounds());
    }
}

QRectF effectReadArea(const DrawingLayer& layer) {
    if (!isEffectLayer(layer))
        return {};
    const QRectF read = layer.kind() == LayerKind::magnify ? static_cast<const MagnifyLayer&>(layer).sourceRect()
                                                            : static_cast<const MosaicLayer&>(layer).sampledRect();
    return finiteOrEmpty(read);
}

} // namespace vesk
