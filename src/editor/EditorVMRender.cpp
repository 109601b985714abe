// The erased base, the sources of the effect layers and the composite, each cached
// against the revision counters that the document's change hooks advance.

#include "editor/EditorAlertPresenter.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "layers/EraserStrokeLayer.h"

namespace vesk {

std::optional<QImage> EditorVM::erasedBaseImage() {
    if (m_eraserLayerSignature.empty())
        return m_baseImage;
    if (m_cachedErasedBase && m_cachedErasedBase->baseRevision == m_baseRevision &&
        m_cachedErasedBase->eraserRevision == m_eraserRevision)
        return m_cachedErasedBase->image;
    QImage erased = EraserStrokeLayer::applyEraserStrokes(m_baseImage, m_layers);
    if (erased.isNull())
        return std::nullopt;
    m_cachedErasedBase = ErasedBaseCache{m_baseRevision, m_eraserRevision, erased};
    return erased;
}

std::optional<EditorVM::EffectSource> EditorVM::effectSource(const DrawingLayer& layer) {
    const LayerId id = &layer;
    const bool cached = m_cachedEffectSources && m_cachedEffectSources->renderRevision == m_renderRevision &&
                        !m_cachedEffectSources->sources.empty();
    if (cached) {
        if (const auto it = m_cachedEffectSources->sources.find(id); it != m_cachedEffectSources->sources.end())
            return it->second;
    } else {
        auto sources = buildEffectSources();
        if (!sources)
            return std::nullopt;
        m_cachedEffectSources = EffectSourceCache{m_renderRevision, std::move(*sources)};
        if (const auto it = m_cachedEffectSources->sources.find(id); it != m_cachedEffectSources->sources.end())
            return it->second;
    }
    // A layer that is not in the list (the preview of a drag) samples the erased base.
    const auto erased = erasedBaseImage();
    if (!erased)
        return std::nullopt;
    return EffectSource{*erased, QPointF(0, 0)};
}

std::optional<std::unordered_map<LayerId, EditorVM::EffectSource>> EditorVM::buildEffectSources() {
    const auto erased = erasedBaseImage();
    if (!erased)
        return std::nullopt;
    const auto geometry = CompositeGeometry::of(m_canvasRect, m_baseImage.size(), m_layers);
    if (!geometry)
        return std::nullopt;
    auto pass = CompositePass::run(*erased, m_layers, *geometry, CompositePass::Goal::sources);
    if (!pass)
        return std::nullopt;
    std::unordered_map<LayerId, EffectSource> sources;
    for (auto& [id, source] : pass->sources)
        sources.insert_or_assign(id, std::move(source));
    return sources;
}

std::optional<QImage> EditorVM::renderComposite() {
    const quint64 revision = m_renderRevision;
    if (m_cachedComposite && m_cachedComposite->renderRevision == revision)
        return m_cachedComposite->image;
    const auto geometry = CompositeGeometry::of(m_canvasRect, m_baseImage.size(), m_layers);
    if (!geometry)
        return std::nullopt;
    const auto erased = erasedBaseImage();
    if (!erased)
        return std::nullopt;
    // One pass draws the composite and takes every effect layer's source on the way, the
    // same sources the canvas draws from.
    auto pass = CompositePass::run(*erased, m_layers, *geometry, CompositePass::Goal::composite);
    if (!pass) {
        if (pass.error() == CompositePass::Failure::workBitmap)
            AppLogger::log(QStringLiteral("[Editor] Could not allocate the composite image; unedited-image output blocked"),
                           LogLevel::error);
        return std::nullopt;
    }
    if (!(m_cachedEffectSources && m_cachedEffectSources->renderRevision == revision) && !pass->sources.empty()) {
        EffectSourceCache cache{revision, {}};
        for (auto& [id, source] : pass->sources)
            cache.sources.insert_or_assign(id, std::move(source));
        m_cachedEffectSources = std::move(cache);
    }
    const QRect crop = geometry->canvasPixels;
    QImage image = crop == QRect(QPoint(0, 0), geometry->workSize) ? std::move(pass->work) : pass->work.copy(crop);
    if (image.isNull())
        return std::nullopt;
    m_cachedComposite = CompositeCache{revision, image};
    return image;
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
