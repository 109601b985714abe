#include "editor/PaintExtent.h"

#include "editor/CompositePass.h"
#include "layers/CutOutLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"

#include <QRegion>

#include <cmath>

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

namespace {

std::optional<std::vector<QRectF>> penGrowth(const PenLayer& before, const PenLayer& after, QSizeF baseSize) {
    const auto tail = after.tailSince(before);
    if (!tail)
        return std::nullopt;
    return std::vector<QRectF>{paintExtent(*tail, baseSize)};
}

// Two rectangles of one style: outside both and deep inside both (beyond the stroke, the
// rounded corners and the shadow's reach from every edge) they draw the same pixels.
std::optional<std::vector<QRectF>> rectangleResize(const RectLayer& before, const RectLayer& after, QSizeF baseSize) {
    RectLayer::Fields a = before.fields(), b = after.fields();
    if (a.rotation != 0 || b.rotation != 0 || a.gradient || b.gradient || before.shadow() != after.shadow() ||
        before.opacity() != after.opacity())
        return std::nullopt;
    const QRectF ra = standardized(a.rect), rb = standardized(b.rect);
    a.rect = b.rect = QRectF();
    if (!(a.color == b.color && a.strokeWidth == b.strokeWidth && a.lineStyle == b.lineStyle &&
          a.fillColor == b.fillColor && a.cornerRadius == b.cornerRadius))
        return std::nullopt;
    const double reach = std::max(0.0, a.strokeWidth) / 2 + std::max(0.0, a.cornerRadius) +
                         ShadowStyles::paintReach(before.shadow()) + kEdgeReach + 1;
    const QRectF inner = rectInset(ra.intersected(rb), reach, reach);
    if (!isFiniteRect(inner) || inner.isEmpty())
        return std::nullopt;
    QRegion changed = QRegion(paintExtent(before, baseSize).toAlignedRect()) + paintExtent(after, baseSize).toAlignedRect();
    // Whole pixels inside the inner rectangle only.
    const double left = std::ceil(inner.left()), top = std::ceil(inner.top());
    changed -= QRect(int(left), int(top), int(std::floor(inner.right()) - left), int(std::floor(inner.bottom()) - top));
    std::vector<QRectF> out;
    for (const QRect& r : changed)
        out.emplace_back(r);
    return out;
}

} // namespace

std::optional<std::vector<QRectF>> replacementArea(const DrawingLayer& before, const DrawingLayer& after,
                                                   QSizeF baseSize) {
    if (before.kind() != after.kind())
        return std::nullopt;
    switch (before.kind().value_or(LayerKind::fill)) {
    case LayerKind::pen:
        return penGrowth(static_cast<const PenLayer&>(before), static_cast<const PenLayer&>(after), baseSize);
    case LayerKind::rect:
        return rectangleResize(static_cast<const RectLayer&>(before), static_cast<const RectLayer&>(after), baseSize);
    default: return std::nullopt;
    }
}

QRectF effectChangeArea(const DrawingLayer& layer, const QRectF& change, QSizeF baseSize) {
    const QRectF read = effectReadArea(layer);
    const QRectF touched = standardized(change).intersected(read);
    if (read.isEmpty() || touched.isEmpty())
        return {};
    const QRectF own = paintExtent(layer, baseSize);
    if (layer.kind() != LayerKind::mosaic)
        return own;
    const auto& f = static_cast<const MosaicLayer&>(layer).fields();
    double reach = 0;
    if (f.style == MosaicStyle::gaussian) {
        // The kernel's reach, and for a large blur the blocks of the reduced copy it runs
        // on and their interpolation back.
        const double sigma = std::max(f.intensity, 1.0);
        reach = std::ceil(3 * sigma) + 2 * std::max(2.0, std::floor(sigma / 8)) + 2;
    } else {
        // A block averages what it covers; the last one of a row or column takes in the
        // leftover too.
        reach = 2 * std::max(2.0, std::round(f.intensity)) + 1;
    }
    if (!std::isfinite(reach) || reach > own.width() + own.height())
        return own;
    return rectGrown(touched, reach).intersected(own);
}

QRectF effectReadArea(const DrawingLayer& layer) {
    if (!isEffectLayer(layer))
        return {};
    const QRectF read = layer.kind() == LayerKind::magnify ? static_cast<const MagnifyLayer&>(layer).sourceRect()
                                                            : static_cast<const MosaicLayer&>(layer).sampledRect();
    return finiteOrEmpty(read);
}

} // namespace vesk
