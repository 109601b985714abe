#pragma once

#include "recording/values/WebcamPosition.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>

namespace vesk {

// Where the webcam picture goes in a screen frame: `scale` × the frame's width wide, the
// camera's aspect ratio, 20 pixels from the corner's two edges; `rect` in image
// coordinates (y-down). The corners are rounded by 12 camera pixels scaled to the
// picture. Nothing when the frame, the camera or the scale gives no picture.
struct PictureInPicturePlacement {
    QRectF rect;
    double cornerRadius = 0;
};
std::optional<PictureInPicturePlacement> pictureInPicturePlacement(QSize frame, QSize camera, double scale,
                                                                   WebcamPosition position);

// Draws `camera`, smoothly scaled and with rounded corners, into `frame` (Format_RGB32
// or Format_ARGB32_Premultiplied, writable pixels) at its placement. False, the frame
// untouched, when there is no picture to draw.
bool compositePictureInPicture(QImage& frame, const QImage& camera, double scale, WebcamPosition position);

} // namespace vesk
