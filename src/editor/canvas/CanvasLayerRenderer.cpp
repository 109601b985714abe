#include "editor/canvas/CanvasLayerRenderer.h"

#include <QPainter>

namespace vesk {

void CanvasLayerRenderer::reset(const QImage& erasedBase, const LayerList& layers, const QRectF& canvasRect) {
    m_erasedBase = erasedBase;
    m_layers = layers;
    m_canvasRect = canvasRect;
    m_sources.clear();
}

void CanvasLayerRenderer::setLayers(const LayerList& layers, const std::vector<LayerId>& staleEffects) {
    std::unordered_map<LayerId, EffectSource> kept;
    for (const LayerPtr& layer : layers) {
        const auto it = m_sources.find(layer.get());
        if (it != m_sources.end() && std::find(staleEffects.begin(), staleEffects.end(), layer.get()) == staleEffects.end())
            kept.insert(*it);
    }
    m_sources = std::move(kept);
    m_layers = layers;
}

QImage CanvasLayerRenderer::render(const QRect& imageRect) {
    QImage out(imageRect.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (m_erasedBase.isNull())
        return out;
    CompositeGeometry geometry;
    geometry.workSize = imageRect.size();
    geometry.shift = -imageRect.topLeft();
    geometry.canvasPixels = QRect(QPoint(0, 0), imageRect.size());
    auto pass = CompositePass::run(m_erasedBase, m_layers, geometry, CompositePass::Goal::composite);
    if (!pass)
        return out;
    return pass->work;
}

} // namespace vesk
