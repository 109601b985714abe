#pragma once

#include "editor/CompositePass.h"
#include "editor/EditorSnapshot.h"

#include <QImage>
#include <QRect>
#include <QRectF>

#include <unordered_map>
#include <vector>

namespace vesk {

// Draws the canvas's layer pass (the erased base and the layers over it) for any image
// rectangle, for the CanvasCache. Effect layers take their sources from the same drawing
// surface the composite uses, so every rectangle comes out as the same part of one whole
// pass. Sources are kept between renders while what lies below their layer is unchanged
// where they read it.
class CanvasLayerRenderer {
public:
    // A new document state: drops every kept source.
    void reset(const QImage& erasedBase, const LayerList& layers, const QRectF& canvasRect);
    // A new layer list over the same base and canvas: keeps the sources of the effect
    // layers that stayed and are not named in `staleEffects`.
    void setLayers(const LayerList& layers, const std::vector<LayerId>& staleEffects);
    // The base with other eraser strokes cut out (their damage marks the sources stale).
    void setErasedBase(const QImage& erasedBase) { m_erasedBase = erasedBase; }
    const QImage& erasedBase() const { return m_erasedBase; }

    // The pass over `imageRect`, at one pixel per image pixel; transparent where nothing
    // is drawn.
    QImage render(const QRect& imageRect);

    const LayerList& layers() const { return m_layers; }

private:
    QImage m_erasedBase;
    LayerList m_layers;
    QRectF m_canvasRect;
    // Kept sources, by layer; the layer objects stay alive with the list that holds them.
    std::unordered_map<LayerId, EffectSource> m_sources;
};

} // namespace vesk
