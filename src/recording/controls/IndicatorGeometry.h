#pragma once

#include "recording/values/WebcamPosition.h"

#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vesk::indicator {

// How far the indicator window reaches beyond the recorded area on every side.
inline constexpr int kPadding = 6;
// Smaller areas get no indicator.
inline constexpr double kMinimumSide = 8;

// The recorded area as the indicator frames it: normalised and rounded outwards to whole
// logical pixels; nothing when a value is not finite, the area is empty, narrower or
// lower than 8, or too far out for a window.
std::optional<QRect> indicatorArea(const QRectF& rect);

// The line the frame's bands are centred on, in global logical coordinates. The recorder
// cannot leave part of its own area out on X11, so the bands lie wholly outside what it
// records: the area is rounded outwards to whole device pixels of its screen (at `scale`
// device pixels per logical pixel, about the screen's top-left corner `screenOrigin`),
// one device pixel is added, and the line runs 3 further out, so that even the light
// band's 2.5 inner half stays outside.
QRectF bandLine(const QRect& area, double scale, const QPointF& screenOrigin);

// The webcam preview's frame inside an area of `area` size, y-down, relative to the
// area's top-left corner: `scale` of the area's width (0.1 ... 0.4, 0.2 when not a
// number), shaped by the picture's aspect ratio, 10 ... 20 from the area's edges in its
// corner, rounded outwards. Nothing when the area or the result is too small to show it.
std::optional<QRect> webcamPreviewFrame(const QSizeF& area, WebcamPosition position, double scale, double aspectRatio);

// Width over height of a picture, each side taken as at least 1.
double aspectRatioOf(const QSize& picture);

} // namespace vesk::indicator
