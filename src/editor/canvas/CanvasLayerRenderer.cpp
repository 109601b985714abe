#include "editor/canvas/CanvasLayerRenderer.h"

#include "editor/PaintExtent.h"

#include <QPainter>

#include <algorithm>
#include <unordered_set>

namespace vesk {

void CanvasLayerRenderer::reset(const QImage& erasedBase, const LayerList& layers, const QRectF& canvasRect,
                                QSize baseSize) {
    m_erasedBase = erasedBase;
    m_layers = layers;
    m_canvasRect = canvasRect;
    m_baseSize = baseSize;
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

const EffectSource* CanvasLayerRenderer::kept(std::size_t index) const {
    if (index >= m_layers.size())
        return nullptr;
    const auto it = m_sources.find(m_layers[index].get());
    return it == m_sources.end() ? nullptr : &it->second;
}

bool CanvasLayerRenderer::tooLarge(std::size_t index) const {
    // A source larger than all sources together may be can never be made.
    const QRectF read = effectReadArea(*m_layers[index]);
    return !read.isNull() && read.width() * read.height() * 4 > double(CompositePass::kSourceBudgetBytes);
}

CanvasCache::Rendered CanvasLayerRenderer::render(const QRect& imageRect) {
    if (m_erasedBase.isNull() || imageRect.isEmpty())
        return {};
    std::unordered_set<std::size_t> forgone;
    CompositeSources sources;
    sources.kept = [this](std::size_t i) { return kept(i); };
    sources.withoutSource = [&](std::size_t i) { return !kept(i) && (tooLarge(i) || forgone.contains(i)); };
    for (;;) {
        const auto geometry = CompositeGeometry::covering(imageRect, m_canvasRect, m_baseSize, m_layers, &sources);
        if (!geometry)
            return {}; // the rectangle lies beyond the drawing surface
        auto pass = CompositePass::run(m_erasedBase, m_layers, *geometry, CompositePass::Goal::composite, {}, &sources);
        if (pass) {
            for (auto& made : pass->sources) {
                m_sources.insert_or_assign(m_layers[made.index].get(), std::move(made.source));
                ++m_sourcesMade;
            }
            // The finished part of the work bitmap, where it lies in the image; the whole
            // bitmap as it is when nothing around it was only drawn for the sources.
            const QRect shown = geometry->outputPixels;
            const QPoint at = shown.topLeft() - geometry->shift;
            if (shown == QRect(QPoint(0, 0), pass->work.size()))
                return CanvasCache::Rendered(pass->work, at);
            return CanvasCache::Rendered(pass->work.copy(shown), at);
        }
        if (pass.error() == CompositePass::Failure::workBitmap)
            return {};
        // The sources together do not fit, or one could not be made: go without the
        // largest one still made, and try again.
        std::size_t largest = m_layers.size();
        double largestArea = -1;
        for (std::size_t i : geometry->effectLayers) {
            if (kept(i) || forgone.contains(i))
                continue;
            const QRect rect = CompositePass::sourceRect(*m_layers[i], *geometry);
            if (double(rect.width()) * rect.height() > largestArea) {
                largestArea = double(rect.width()) * rect.height();
                largest = i;
            }
        }
        if (largest == m_layers.size())
            return {};
        forgone.insert(largest);
    }
}

} // namespace vesk
