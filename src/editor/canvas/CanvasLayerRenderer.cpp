#include "editor/canvas/CanvasLayerRenderer.h"

#include "editor/PaintExtent.h"
#include "layers/LayerGeometry.h"

#include <QPainter>

#include <algorithm>
#include <unordered_set>

namespace vesk {

CanvasLayerRenderer::CanvasLayerRenderer()
    : m_below([this](const QRect& rect) { return renderRange(rect, 0, m_belowCount); }, kBelowBudgetBytes) {}

void CanvasLayerRenderer::reset(const QImage& erasedBase, const LayerList& layers, const QRectF& canvasRect,
                                QSize baseSize) {
    m_erasedBase = erasedBase;
    m_layers = layers;
    m_canvasRect = canvasRect;
    m_baseSize = baseSize;
    m_sources.clear();
    m_lastBaseKey = m_erasedBase.cacheKey();
    dropBelow();
}

void CanvasLayerRenderer::setLayers(const LayerList& layers, const std::vector<LayerId>& staleEffects) {
    std::unordered_map<LayerId, EffectSource> kept;
    for (const LayerPtr& layer : layers) {
        const auto it = m_sources.find(layer.get());
        if (it != m_sources.end() && std::find(staleEffects.begin(), staleEffects.end(), layer.get()) == staleEffects.end())
            kept.insert(*it);
    }
    m_sources = std::move(kept);

    // The layers that kept their places from the bottom: below the first one changed.
    const auto [changed, unused] = std::mismatch(m_layers.begin(), m_layers.end(), layers.begin(), layers.end());
    const auto unchanged = std::size_t(changed - m_layers.begin());
    m_layers = layers;
    const bool baseKept = m_erasedBase.cacheKey() == m_lastBaseKey;
    m_lastBaseKey = m_erasedBase.cacheKey();
    // An effect layer whose source is stale saw something below it change.
    const auto staleBelow = [&](std::size_t count) {
        return std::any_of(layers.begin(), layers.begin() + std::ptrdiff_t(count), [&](const LayerPtr& layer) {
            return std::find(staleEffects.begin(), staleEffects.end(), layer.get()) != staleEffects.end();
        });
    };
    if (m_belowCount > 0 && baseKept && unchanged == m_belowCount && !staleBelow(unchanged) && belowHolds())
        return; // the same layer changes again
    dropBelow();
    // Only a change that leaves something below it and something to draw over it.
    if (!baseKept || unchanged == 0 || unchanged >= layers.size() || m_erasedBase.isNull() || staleBelow(unchanged))
        return;
    m_belowCount = unchanged;
    m_belowBaseKey = m_erasedBase.cacheKey();
    m_belowCanvasRect = m_canvasRect;
    m_belowSurfaceEnd = CompositeGeometry::surfaceEnd(m_canvasRect, m_baseSize, m_layers);
}

bool CanvasLayerRenderer::belowHolds() const {
    // A canvas moved or a surface grown changes what the effect layers below may read.
    return m_erasedBase.cacheKey() == m_belowBaseKey && m_canvasRect == m_belowCanvasRect &&
           CompositeGeometry::surfaceEnd(m_canvasRect, m_baseSize, m_layers) == m_belowSurfaceEnd;
}

void CanvasLayerRenderer::dropBelow() {
    m_belowCount = 0;
    m_below.clear();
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
    if (m_belowCount > 0 && !belowHolds())
        dropBelow();
    if (m_belowCount == 0)
        return renderRange(imageRect, 0, m_layers.size());
    CanvasCache::Rendered rendered = renderRange(imageRect, m_belowCount, m_layers.size());
    m_below.trim();
    return rendered;
}

bool CanvasLayerRenderer::prepareBands(const QRect& imageRect) {
    if (m_belowCount > 0 || m_erasedBase.isNull() || imageRect.isEmpty())
        return false;
    if (std::none_of(m_layers.begin(), m_layers.end(),
                     [](const LayerPtr& layer) { return layer->kind() != LayerKind::eraserStroke; }))
        return false;
    CompositeSources sources;
    sources.kept = [this](std::size_t i) { return kept(i); };
    sources.withoutSource = [this](std::size_t i) { return !kept(i) && tooLarge(i); };
    const auto geometry = CompositeGeometry::covering(imageRect, m_canvasRect, m_baseSize, m_layers, &sources);
    if (!geometry)
        return true; // the rectangle lies beyond the drawing surface: every part is empty
    // A render of the whole would make these together, and go without the largest of
    // them when they pass the budget: that choice is render()'s to make.
    qint64 bytes = 0;
    std::vector<std::size_t> missing;
    for (std::size_t i : geometry->effectLayers) {
        if (sources.isKept(i) || sources.isWithout(i))
            continue;
        if (!isFiniteRect(effectReadArea(*m_layers[i])))
            return false;
        const QRect rect = CompositePass::sourceRect(*m_layers[i], *geometry);
        bytes += qint64(rect.width()) * rect.height() * 4;
        missing.push_back(i);
    }
    if (bytes > CompositePass::kSourceBudgetBytes)
        return false;
    // From the bottom up, so that each pass finds the sources below it kept.
    for (std::size_t i : missing)
        if (!kept(i) && !makeSource(i))
            return false;
    return true;
}

bool CanvasLayerRenderer::makeSource(std::size_t index) {
    const DrawingLayer& layer = *m_layers[index];
    CompositeSources sources;
    sources.kept = [this](std::size_t i) { return kept(i); };
    sources.withoutSource = [this](std::size_t i) { return !kept(i) && tooLarge(i); };
    sources.to = index;
    const QRect read = effectReadArea(layer).toAlignedRect();
    const auto geometry = CompositeGeometry::covering(read, m_canvasRect, m_baseSize, m_layers, &sources);
    if (!geometry)
        return false;
    auto pass = CompositePass::run(m_erasedBase, m_layers, *geometry, CompositePass::Goal::composite, {}, &sources);
    if (!pass)
        return false;
    for (auto& made : pass->sources) {
        m_sources.insert_or_assign(m_layers[made.index].get(), std::move(made.source));
        ++m_sourcesMade;
    }
    // What the pass would have copied out before drawing this layer: everything below it.
    const QRect rect = CompositePass::sourceRect(layer, *geometry);
    EffectSource source{pass->work.copy(rect), QPointF(rect.topLeft() - geometry->shift)};
    if (source.image.isNull())
        return false;
    m_sources.insert_or_assign(&layer, std::move(source));
    ++m_sourcesMade;
    return true;
}

CanvasCache::Rendered CanvasLayerRenderer::renderBand(const QRect& imageRect, QImage spare) const {
    if (m_erasedBase.isNull() || imageRect.isEmpty())
        return {};
    CompositeSources sources;
    sources.kept = [this](std::size_t i) { return kept(i); };
    sources.withoutSource = [this](std::size_t i) { return !kept(i) && tooLarge(i); };
    const auto geometry = CompositeGeometry::covering(imageRect, m_canvasRect, m_baseSize, m_layers, &sources);
    if (!geometry)
        return {};
    // Every source it reads was made by prepareBands(): the pass makes none, so the kept
    // ones are only read here, from any number of threads.
    auto pass = CompositePass::run(m_erasedBase, m_layers, *geometry, CompositePass::Goal::composite, std::move(spare),
                                   &sources);
    if (!pass)
        return {};
    return CanvasCache::Rendered(std::move(pass->work), -geometry->shift);
}

CanvasCache::Rendered CanvasLayerRenderer::renderRange(const QRect& imageRect, std::size_t from, std::size_t to) {
    if (m_erasedBase.isNull() || imageRect.isEmpty())
        return {};
    std::unordered_set<std::size_t> forgone;
    CompositeSources sources;
    sources.kept = [this](std::size_t i) { return kept(i); };
    sources.withoutSource = [&](std::size_t i) { return !kept(i) && (tooLarge(i) || forgone.contains(i)); };
    sources.to = to;
    if (from > 0) {
        sources.from = from;
        sources.below = [this](const QRect& rect) { return m_below.read(0, rect); };
    }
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
            // The whole work bitmap where it lies in the image: the cache takes only the
            // rectangle asked for, so what was drawn around it for the sources is not
            // copied out first.
            return CanvasCache::Rendered(pass->work, -geometry->shift);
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
