#pragma once

#include "editor/EditorSnapshot.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <expected>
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

// Where one render of the document lies. The work bitmap holds the base image, the canvas
// rectangle and every layer; its pixels are the base image's pixels moved by `shift`
// (whole pixels, so the base is never resampled and the layers sit exactly on it).
struct CompositeGeometry {
    QSize workSize;
    QPoint shift;       // work pixel of image position (0, 0)
    QRect canvasPixels; // the canvas rectangle rounded outwards, in work pixels, cut to the work bitmap

    // Absent when the canvas origin is not finite or lies beyond 262,144 pixels, or the
    // canvas or the work bitmap fails the pixel-size guard.
    static std::optional<CompositeGeometry> of(const QRectF& canvasRect, QSize baseSize, const LayerList& layers);
};

// True for the layers that sample what lies below them.
bool isEffectLayer(const DrawingLayer& layer);

// One walk of the layer list over the erased base image on a work bitmap. Eraser strokes
// are skipped (they are already cut out of the base); an effect layer first takes its
// source from the bitmap as it is at that moment and then draws from it; every other
// layer draws over the erased base. A source covers only the area its layer reads (cut to
// the work bitmap), which gives the same pixels as a copy of the whole bitmap.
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
        QImage work; // the finished bitmap (for Goal::composite)
        std::vector<IndexedSource> sources; // in list order
    };

    // `spare` is a bitmap of an earlier pass that nothing else holds any more; when it
    // has the work size, the pass draws into it instead of allocating a new one.
    static std::expected<Output, Failure> run(const QImage& erasedBase, const LayerList& layers,
                                              const CompositeGeometry& geometry, Goal goal, QImage spare = {});

    // The work pixels an effect layer's source must hold; never empty.
    static QRect sourceRect(const DrawingLayer& layer, const CompositeGeometry& geometry);
};

} // namespace vesk
