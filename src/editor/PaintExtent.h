#pragma once

#include "layers/DrawingLayer.h"

#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace vesk {

// The image-space rectangle that holds every pixel `layer` can change when it is drawn
// over a base image of `baseSize` (one device pixel per image pixel): its bounds with
// room for its shadow and antialiasing, and the whole base image for the kinds that
// paint there (the dimming of a spotlight, a full-image fill). An eraser stroke, which
// is cut out of the base rather than drawn, gives the pixels it clears. The empty
// rectangle for a layer that draws nothing or whose geometry is not finite: such a layer
// is not shown.
QRectF paintExtent(const DrawingLayer& layer, QSizeF baseSize);

// When `after` replacing `before` changes only part of their pixels, the rectangles that
// hold every pixel where the two differ: a pen stroke grown at its end (drawn event by
// event), or a rectangle of the same style resized without a turn or a gradient (its
// inside, far from every edge, stays). Absent otherwise: both extents count.
std::optional<std::vector<QRectF>> replacementArea(const DrawingLayer& before, const DrawingLayer& after,
                                                   QSizeF baseSize);

// The part of an effect layer's extent that a change of what lies below it, within
// `change`, can alter: for a mosaic the filtered pixels within the filter's reach of the
// change; for a loupe, which enlarges what it reads, all of it. Empty when the change
// misses what the layer reads.
QRectF effectChangeArea(const DrawingLayer& layer, const QRectF& change, QSizeF baseSize);

// The image-space area an effect layer (a magnifier, a pixelating or blurring mosaic)
// reads from what lies below it; the empty rectangle for every other layer.
QRectF effectReadArea(const DrawingLayer& layer);

} // namespace vesk
