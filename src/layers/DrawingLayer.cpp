#include "layers/DrawingLayer.h"

#include "layers/LayerGeometry.h"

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

bool DrawingLayer::hitsGrownBounds(const QRectF& bounds, QPointF point) {
    return rectContains(rectInset(bounds, -4, -4), point);
}

} // namespace vesk
