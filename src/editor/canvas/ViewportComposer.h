#pragma once

#include "editor/canvas/CanvasTransform.h"

#include <QImage>
#include <QPainterPath>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace vesk {

class CanvasCache;

// What lies under the canvas's chrome, for one paint: the document's place, the
// checkerboard backdrop, the cut-out bands and the cached layer pass.
struct ComposeScene {
    CanvasTransform transform;
    double devicePixelRatio = 1;
    QSizeF documentSize;        // document coordinates from (0, 0); black beyond
    QRectF imageRect;           // image coordinates: the base image
    QRectF canvasRect;          // image coordinates: the shown canvas rectangle
    bool hasLayerPass = true;   // false without an erased base: only the backdrop shows
    // Cut-out layers show a checkerboard band where they clear the image.
    struct Band {
        QPainterPath mask; // image coordinates
        QRectF box;        // the mask's bounding box grown by 2
    };
    std::vector<Band> bands;
};

// Makes the device pixels of the canvas below its chrome, in the drawing order of the
// canvas: the viewport's black, the checkerboard (8-unit squares of white 0.93 and 0.83
// in document space) over the image and the canvas rectangle, the cut-out bands (white
// 0.92 with cells of 0.8, 8 device pixels wide) and over them the layer pass from the
// cache. The pass is scaled by the composer itself: from the half-size level just above
// the device scale with bilinear filtering below a device scale of 1, bilinear up to 2,
// nearest from 2 on, so zoomed pixels stay sharp. Each device pixel is computed from its
// own position alone, so any part of the view comes out exactly as in a full repaint.
class ViewportComposer {
public:
    // The cache level to draw from at a device scale (magnification times device pixel
    // ratio): the smallest image whose pixels are still no smaller than device pixels.
    static int levelFor(double deviceScale);

    // The pixels of `deviceRect` (device pixels of the viewport), opaque, in a bitmap
    // taken from ScratchImages (give it back once drawn: a whole view's pixels are worth
    // keeping for the next frame).
    static QImage compose(const QRect& deviceRect, const ComposeScene& scene, CanvasCache& cache);
};

} // namespace vesk
