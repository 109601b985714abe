#pragma once

#include "editor/EditorSnapshot.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <expected>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

// The image an effect layer (a magnifier, a pixelating or blurring mosaic) samples:
// everything below it as drawn, with the image-space position of its top-left pixel.
struct EffectSource {
    QImage image;
    QPointF canvasOrigin;
};

// How a render treats its effect layers beyond drawing them from a fresh source: the
// canvas renders small parts of the document again and again, so it keeps sources
// between renders, and it shows a layer whose source cannot be made the way the canvas
// always has (a mosaic as a block of its solid colour, a loupe not at all) instead of
// failing the whole render.
struct CompositeSources {
    // A source kept from an earlier render for the effect layer at an index, or null.
    // The area such a layer reads need not be drawn.
    std::function<const EffectSource*(std::size_t index)> kept;
    // Whether the effect layer at an index is drawn without a source.
    std::function<bool(std::size_t index)> withoutSource;

    bool isKept(std::size_t index) const { return kept && kept(index); }
    bool isWithout(std::size_t index) const { return withoutSource && withoutSource(index); }
};

// Where one render of the document lies. A render produces the pixels of an output
// rectangle (the canvas for the composite); its work bitmap holds that rectangle and the
// areas that the effect layers drawn into it read, so that a layer far beyond the output
// costs no memory and can never push the bitmap past the pixel limits. Work pixels are
// image pixels moved by `shift` (whole pixels, so the base is never resampled and every
// layer lands on the same pixels whatever part of the drawing surface is rendered).
//
// The drawing surface bounds everything: it starts at the canvas's top-left corner when
// that lies left of or above the image (else at the image's) and reaches the furthest
// right and bottom edge of the image, the canvas and the layers. An effect layer sees
// nothing of the drawing beyond it.
struct CompositeGeometry {
    QSize workSize;
    QPoint shift;       // work pixel of image position (0, 0)
    QRect outputPixels; // the output rectangle in work pixels
    // The effect layers drawn by the render (those whose drawing can reach the output,
    // directly or through the effect layers above them), by index in the list.
    std::vector<std::size_t> effectLayers;

    // The work bitmap's place in image pixels.
    QRect workRect() const { return QRect(-shift, workSize); }

    // The composite: the canvas rectangle rounded outwards to whole pixels. Absent when
    // the canvas origin is not finite or lies beyond 262,144 pixels, or the canvas or the
    // work bitmap fails the pixel-size guard.
    static std::optional<CompositeGeometry> of(const QRectF& canvasRect, QSize baseSize, const LayerList& layers);
    // A render of `output` (image pixels, cut to the drawing surface) of the document
    // with this canvas, base image size and layers. Absent when the output misses the
    // surface or the work bitmap fails the pixel-size guard.
    // With `sources`, the effect layers it keeps sources for or draws without one add no
    // read area to the work bitmap.
    static std::optional<CompositeGeometry> covering(const QRect& output, const QRectF& canvasRect, QSize baseSize,
                                                     const LayerList& layers, const CompositeSources* sources = nullptr);
    // A render that takes every effect layer's source, whether or not the layer reaches
    // the canvas. Absent as above; without effect layers, a geometry with none.
    static std::optional<CompositeGeometry> forSources(const QRectF& canvasRect, QSize baseSize,
                                                       const LayerList& layers);
};

// True for the layers that sample what lies below them.
bool isEffectLayer(const DrawingLayer& layer);

// One walk of the layer list over the erased base image on a work bitmap. Eraser strokes
// are skipped (they are already cut out of the base); an effect layer of the geometry
// first takes its source from the bitmap as it is at that moment and then draws from it,
// while the other effect layers draw nothing the render shows and are left out; every
// other layer draws over the erased base, clipped to the work bitmap. A source covers
// only the area its layer reads (cut to the drawing surface), which gives the same
// pixels as a copy of a bitmap of the whole surface.
class CompositePass {
public:
    // Everything all the sources of one pass may take together.
    static constexpr qint64 kSourceBudgetBytes = 536'870'912;

    enum class Goal {
        sources,   // stop once the topmost effect layer has its source
        composite, // draw every layer
    };
    enum class Failure { sourceBudget, workBitmap, sourceImage };

    struct IndexedSource {
        std::size_t index; // of the effect layer in the list
        EffectSource source;
    };
    struct Output {
        QImage work; // the finished bitmap (for Goal::composite); crop outputPixels from it
        std::vector<IndexedSource> sources; // in list order
    };

    // `spare` is a bitmap of an earlier pass that nothing else holds any more; when it
    // has the work size, the pass draws into it instead of allocating a new one. With
    // `sources`, kept sources are used as they are and the layers drawn without one are
    // drawn so; `Output::sources` then holds only the sources this pass made.
    static std::expected<Output, Failure> run(const QImage& erasedBase, const LayerList& layers,
                                              const CompositeGeometry& geometry, Goal goal, QImage spare = {},
                                              const CompositeSources* sources = nullptr);

    // The work pixels an effect layer's source holds: what it reads, cut to the work
    // bitmap; never empty.
    static QRect sourceRect(const DrawingLayer& layer, const CompositeGeometry& geometry);
};

} // namespace vesk
