#include "layers/DrawingLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/ShadowMemo.h"

namespace vesk {

DrawingLayer::DrawingLayer(ToolKind toolKind, Base base) : m_toolKind(toolKind), m_base(base) {}

DrawingLayer::~DrawingLayer() = default;

std::optional<LayerKind> DrawingLayer::kind() const { return std::nullopt; }

void DrawingLayer::draw(QPainter&, const QImage&) const {}

QRectF DrawingLayer::bounds() const { return {}; }

bool DrawingLayer::hitTest(QPointF point) const { return hitsGrownBounds(bounds(), point); }

// A layer that is not held by a shared pointer (which every real layer is) has no
// shared self to hand back; it gets a null pointer rather than an exception.
LayerPtr DrawingLayer::offsetBy(double, double) const { return weak_from_this().lock(); }

LayerPtr DrawingLayer::oriented(int, bool, QSizeF) const { return nullptr; }

LayerPtr DrawingLayer::keepingShadows(LayerPtr moved, double dx, double dy) const {
    if (!moved || moved.get() == this || m_base.shadow == ShadowStyle::none || (dx == 0 && dy == 0))
        return moved;
    std::shared_ptr<ShadowMemo> memo = m_shadowMemo.load(std::memory_order_acquire);
    if (!memo) {
        auto made = std::make_shared<ShadowMemo>();
        // Two moves of this layer on two threads at once share whichever memo came first.
        if (m_shadowMemo.compare_exchange_strong(memo, made, std::memory_order_acq_rel))
            memo = std::move(made);
    }
    moved->m_shadowMemo.store(std::move(memo), std::memory_order_release);
    return moved;
}

void DrawingLayer::keepShadows() {
    if (m_base.shadow != ShadowStyle::none)
        m_shadowMemo.store(std::make_shared<ShadowMemo>(), std::memory_order_release);
}

bool DrawingLayer::hitsGrownBounds(const QRectF& bounds, QPointF point) {
    return rectContains(rectInset(bounds, -4, -4), point);
}

} // namespace vesk
