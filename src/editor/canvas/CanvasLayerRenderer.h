#pragma once

#include "editor/CompositePass.h"
#include "editor/EditorSnapshot.h"
#include "editor/canvas/CanvasCache.h"

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <unordered_map>
#include <vector>

namespace vesk {

// Draws the canvas's layer pass (the erased base and the layers over it) for any image
// rectangle, for the CanvasCache, through the same render of a covered rectangle as the
// composite: effect layers take their sources from the whole drawing surface, so every
// rectangle comes out as the same part of one whole pass. Sources are kept between
// renders while what lies below their layer is unchanged where they read it, so a
// render of a small area does not draw what a blur or a loupe reads far from it. An
// effect layer whose source cannot be made is shown the canvas's way: a mosaic as a block
// of its solid colour, a loupe not at all.
//
// While one layer is changed again and again (a shape being drawn or dragged), the pass
// of the layers below it is kept as pixels too, so each render draws only that layer and
// those above it. It is kept while the layers below, the erased base, the canvas and the
// drawing surface all stay the same, and is dropped as soon as any of them changes.
class CanvasLayerRenderer {
public:
    CanvasLayerRenderer();
    CanvasLayerRenderer(const CanvasLayerRenderer&) = delete;
    CanvasLayerRenderer& operator=(const CanvasLayerRenderer&) = delete;

    // A new document state: drops every kept source.
    void reset(const QImage& erasedBase, const LayerList& layers, const QRectF& canvasRect, QSize baseSize);
    // A new layer list over the same base and canvas: keeps the sources of the effect
    // layers that stayed and are not named in `staleEffects`.
    void setLayers(const LayerList& layers, const std::vector<LayerId>& staleEffects);
    // The canvas rectangle moved within the same drawing surface: the pass is the same.
    void setCanvasRect(const QRectF& canvasRect) { m_canvasRect = canvasRect; }
    // The base with other eraser strokes cut out (their damage marks the sources stale).
    void setErasedBase(const QImage& erasedBase) { m_erasedBase = erasedBase; }
    const QImage& erasedBase() const { return m_erasedBase; }

    // The pass over `imageRect`, at one pixel per image pixel; transparent where nothing
    // is drawn (beyond the drawing surface, or when the pass cannot be made). The pass's
    // own bitmap comes back placed where it lies, neither cut nor padded to the
    // rectangle (it may reach beyond it, where it was drawn for what effect layers
    // read), so a base shown without layers is handed over without a copy.
    CanvasCache::Rendered render(const QRect& imageRect);

    // Readies renderBand() for parts of `imageRect`, called from several threads at once:
    // makes now every effect source the parts read, each from a pass over its own area
    // alone (what a render of the whole would copy out of its work bitmap). False when
    // they cannot be made so (a pass kept below a changing layer, sources beyond the
    // budget together, a source with no finite area), or nothing is drawn over the base:
    // then render() draws the whole on one thread, or hands the base over as it is.
    bool prepareBands(const QRect& imageRect);
    // The pass over a part of a prepared rectangle, as render() gives it, drawn into
    // `spare` when that has the part's size. Any thread, until the document next changes.
    CanvasCache::Rendered renderBand(const QRect& imageRect, QImage spare) const;

    // For tests and benchmarks: sources made so far, and how many layers from the bottom
    // the kept pass below holds (0: none kept).
    qint64 sourcesMade() const { return m_sourcesMade; }
    std::size_t layersKeptBelow() const { return m_belowCount; }

    // What the pass kept below the changing layer may take.
    static constexpr qint64 kBelowBudgetBytes = 128LL * 1024 * 1024;

private:
    const EffectSource* kept(std::size_t index) const;
    // Makes and keeps the source of the effect layer at `index` from a pass over what it
    // reads, with the sources of the effect layers below it kept already.
    bool makeSource(std::size_t index);
    bool tooLarge(std::size_t index) const;
    // The pass of the layers [from, to) over `imageRect`, over the kept pass below when
    // `from` is above the bottom.
    CanvasCache::Rendered renderRange(const QRect& imageRect, std::size_t from, std::size_t to);
    // Whatever a kept pass below was made over is still there.
    bool belowHolds() const;
    void dropBelow();

    QImage m_erasedBase;
    LayerList m_layers;
    QRectF m_canvasRect;
    QSize m_baseSize;
    // Kept sources, by layer; the layer objects stay alive with the list that holds them.
    std::unordered_map<LayerId, EffectSource> m_sources;
    qint64 m_sourcesMade = 0;

    // The pass of the layers [0, m_belowCount), with what it was made over.
    CanvasCache m_below;
    std::size_t m_belowCount = 0;
    qint64 m_belowBaseKey = 0;
    QRectF m_belowCanvasRect;
    QPointF m_belowSurfaceEnd;
    // The erased base the last layer list came with: a pass below is kept only from a
    // change that left the base alone (an eraser stroke changes it every step).
    qint64 m_lastBaseKey = 0;
};

} // namespace vesk
