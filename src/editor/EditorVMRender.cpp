// The erased base, the sources of the effect layers and the composite, each cached
// against the revision counters that the document's change hooks advance.

#include "editor/EditorAlertPresenter.h"
#include "editor/EditorVM.h"
#include "editor/ErasedBase.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "layers/EraserStrokeLayer.h"

#include <algorithm>
#include <utility>

namespace vesk {

std::optional<QImage> EditorVM::erasedBaseImage() {
    auto& cache = m_cachedErasedBase;
    if (cache && cache->baseRevision == m_baseRevision && cache->eraserRevision == m_eraserRevision)
        return cache->image;
    LayerList strokes = eraserStrokesOf(m_layers);
    if (strokes.empty()) {
        if (cache) {
            recordErasedBaseEdit(cache->eraserRevision, std::nullopt);
            cache.reset();
        }
        return m_baseImage;
    }
    if (cache && cache->baseRevision == m_baseRevision) {
        // A drag of the eraser adds a stroke and then grows it on every pointer event:
        // only what was added is cut out of the image as it is. The image is ours alone
        // (holders drop their copy first), so the cut costs no copy of it.
        const EraserStrokesChange change = eraserStrokesChange(cache->strokes, strokes);
        if (change.kind != EraserStrokesChange::Kind::redrawn) {
            const QRectF area = cutEraserStrokes(cache->image, change.cuts);
            if (!cache->image.isNull()) {
                const quint64 from = cache->eraserRevision;
                cache->eraserRevision = m_eraserRevision;
                cache->strokes = std::move(strokes);
                recordErasedBaseEdit(from, area);
                return cache->image;
            }
        }
    }
    const std::optional<quint64> from = cache ? std::optional(cache->eraserRevision) : std::nullopt;
    cache.reset(); // its image is not needed any more
    QImage erased = EraserStrokeLayer::applyEraserStrokes(m_baseImage, strokes);
    if (erased.isNull())
        return std::nullopt;
    cache = ErasedBaseCache{m_baseRevision, m_eraserRevision, erased, std::move(strokes)};
    recordErasedBaseEdit(from.value_or(m_eraserRevision), std::nullopt);
    return erased;
}

void EditorVM::recordErasedBaseEdit(quint64 fromRevision, std::optional<QRectF> area) {
    if (m_erasedBaseEdits.size() >= kKeptErasedBaseEdits)
        m_erasedBaseEdits.erase(m_erasedBaseEdits.begin());
    m_erasedBaseEdits.push_back({fromRevision, m_eraserRevision, area});
}

bool EditorVM::erasedBaseKeptSince(quint64 revision, const QRectF& area) const {
    // Walk back from the newest edit to the one that started at `revision`.
    quint64 at = m_eraserRevision;
    for (auto it = m_erasedBaseEdits.rbegin(); it != m_erasedBaseEdits.rend() && at != revision; ++it) {
        if (it->toRevision != at || !it->area || it->area->intersects(area))
            return false;
        at = it->fromRevision;
    }
    return at == revision;
}

std::optional<EditorVM::EffectSource> EditorVM::effectSource(const DrawingLayer& layer) {
    const LayerId id = &layer;
    if (!effectSourcesComplete() || m_cachedEffectSources->sources.empty()) {
        auto built = buildEffectSources();
        if (!built)
            return std::nullopt;
        m_cachedEffectSources = std::move(*built);
    }
    if (const auto it = m_cachedEffectSources->sources.find(id); it != m_cachedEffectSources->sources.end())
        return it->second;
    // A layer that is not in the list (the preview of a drag) samples the erased base.
    const auto erased = erasedBaseImage();
    if (!erased)
        return std::nullopt;
    return EffectSource{*erased, QPointF(0, 0)};
}

std::size_t EditorVM::effectLayerCount() const {
    return std::size_t(std::count_if(m_layers.begin(), m_layers.end(),
                                     [](const LayerPtr& layer) { return isEffectLayer(*layer); }));
}

EditorVM::EffectSourceCache EditorVM::makeEffectSourceCache(const CompositeGeometry& geometry,
                                                            std::vector<CompositePass::IndexedSource> sources) const {
    EffectSourceCache cache;
    cache.renderRevision = m_renderRevision;
    for (const CompositePass::IndexedSource& entry : sources)
        cache.sources.insert_or_assign(layerId(m_layers[entry.index]), entry.source);
    cache.complete = geometry.effectLayers.size() == effectLayerCount();
    cache.layers = m_layers;
    cache.byIndex = std::move(sources);
    cache.baseRevision = m_baseRevision;
    cache.eraserRevision = m_eraserRevision;
    return cache;
}

std::optional<EditorVM::EffectSource> EditorVM::reusableSource(std::size_t index, const CompositeGeometry& geometry) const {
    const auto& cache = m_cachedEffectSources;
    if (!cache || cache->baseRevision != m_baseRevision || index >= cache->layers.size())
        return std::nullopt;
    // The same layer at the same place over the same layers.
    for (std::size_t i = 0; i <= index; ++i)
        if (cache->layers[i] != m_layers[i])
            return std::nullopt;
    // Covering the same pixels: the drawing surface, which cuts what a layer reads, may
    // have moved with the layers above it.
    const QRect wanted = CompositePass::sourceRect(*m_layers[index], geometry).translated(-geometry.shift);
    for (const CompositePass::IndexedSource& entry : cache->byIndex) {
        if (entry.index != index || QRect(entry.source.canvasOrigin.toPoint(), entry.source.image.size()) != wanted)
            continue;
        // Erasing elsewhere (a drag of the eraser) leaves the source as it is.
        if (cache->eraserRevision != m_eraserRevision && !erasedBaseKeptSince(cache->eraserRevision, QRectF(wanted)))
            return std::nullopt;
        return entry.source;
    }
    return std::nullopt;
}

std::optional<EditorVM::EffectSourceCache> EditorVM::buildEffectSources() {
    const auto erased = erasedBaseImage();
    if (!erased)
        return std::nullopt;
    const auto geometry = CompositeGeometry::forSources(m_canvasRect, m_baseImage.size(), m_layers);
    if (!geometry)
        return std::nullopt;
    std::vector<CompositePass::IndexedSource> sources;
    bool complete = true;
    for (const std::size_t i : geometry->effectLayers) {
        if (auto reused = reusableSource(i, *geometry)) {
            sources.push_back({i, std::move(*reused)});
        } else {
            complete = false;
            break;
        }
    }
    if (!complete) {
        auto pass = CompositePass::run(*erased, m_layers, *geometry, CompositePass::Goal::sources);
        if (!pass)
            return std::nullopt;
        sources = std::move(pass->sources);
    }
    return makeEffectSourceCache(*geometry, std::move(sources));
}

EditorVM::Composed EditorVM::compositeOf(const QImage& erased, const LayerList& layers, const QRectF& canvasRect,
                                         QSize baseSize, QImage spare) {
    Composed out;
    const auto geometry = CompositeGeometry::of(canvasRect, baseSize, layers);
    if (!geometry)
        return out;
    // One pass draws the composite and takes the source of every effect layer that can
    // reach the canvas on the way, the same sources the canvas draws from.
    auto pass = CompositePass::run(erased, layers, *geometry, CompositePass::Goal::composite, std::move(spare));
    if (!pass) {
        if (pass.error() == CompositePass::Failure::workBitmap)
            AppLogger::log(QStringLiteral("[Editor] Could not allocate the composite image; unedited-image output blocked"),
                           LogLevel::error);
        return out;
    }
    out.geometry = geometry;
    out.sources = std::move(pass->sources);
    const QRect crop = geometry->outputPixels;
    QImage image;
    if (crop == QRect(QPoint(0, 0), geometry->workSize)) {
        image = std::move(pass->work);
    } else {
        image = pass->work.copy(crop);
        out.spare = std::move(pass->work);
    }
    if (!image.isNull())
        out.image = std::move(image);
    return out;
}

std::optional<QImage> EditorVM::renderComposite() {
    const quint64 revision = m_renderRevision;
    if (m_cachedComposite && m_cachedComposite->renderRevision == revision)
        return m_cachedComposite->image;
    if (!CompositeGeometry::of(m_canvasRect, m_baseImage.size(), m_layers))
        return std::nullopt;
    const auto erased = erasedBaseImage();
    if (!erased)
        return std::nullopt;
    Composed composed = compositeOf(*erased, m_layers, m_canvasRect, m_baseImage.size(), std::exchange(m_spareBitmap, QImage()));
    if (!composed.geometry)
        return std::nullopt;
    if (!effectSourcesCurrent())
        m_cachedEffectSources = makeEffectSourceCache(*composed.geometry, std::move(composed.sources));
    if (!composed.spare.isNull())
        m_spareBitmap = std::move(composed.spare);
    if (!composed.image)
        return std::nullopt;
    m_cachedComposite = CompositeCache{revision, *composed.image};
    return composed.image;
}

void EditorVM::reportCompositeRenderFailure(const QString& action) {
    AppLogger::log(QStringLiteral("[Editor] Composite render failed for user action: ") + action, LogLevel::error);
    if (m_alertPresenter)
        m_alertPresenter->showWarning(localized("Couldn't render the image"),
                                      localized("The edited image could not be rendered. Try reducing the canvas size "
                                                "or freeing up memory, then try again."),
                                      localized("OK"));
}

} // namespace vesk
