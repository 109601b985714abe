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
class CanvasLayerRenderer {
public:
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
    // rectangle, so a base shown without layers is handed over without a copy.
    CanvasCache::Rendered render(const QRect& imageRect);

    // For tests and benchmarks: sources made so far.
    qint64 sourcesMade() const { return m_sourcesMade; }

private:
    const EffectSource* kept(std::size_t index) const;
    bool tooLarge(std::size_t index) const;

    QImage m_erasedBase;
    LayerList m_layers;
    QRectF m_canvasRect;
    QSize m_baseSize;
    // Kept sources, by layer; the layer objects stay alive with the list that holds them.
    std::unordered_map<LayerId, EffectSource> m_sources;
    qint64 m_sourcesMade = 0;
};

} // namespace vesk
