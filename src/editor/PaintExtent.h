#pragma once

#include "layers/DrawingLayer.h"

#include <QRectF>
#include <QSizeF>

namespace vesk {

// The image-space rectangle that holds every pixel `layer` can change when it is drawn
// over a base image of `baseSize` (one device pixel per image pixel): its bounds with
// room for its shadow and antialiasing, and the whole base image for the kinds that
// paint there (the dimming of a spotlight, a full-image fill). An eraser stroke, which
// is cut out of the base rather than drawn, gives the pixels it clears. The empty
// rectangle for a layer that draws nothing or whose geometry is not finite: such a layer
// is not shown.
QRectF paintExtent(const DrawingLayer& layer, QSizeF baseSize);

// The image-space area an effect layer (a magnifier, a pixelating or blurring mosaic)
// reads from what lies below it; the empty rectangle for every other layer.
QRectF effectReadArea(const DrawingLayer& layer);

} // namespace vesk
