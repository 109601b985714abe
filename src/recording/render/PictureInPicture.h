#pragma once

#include "recording/render/CursorRenderers.h"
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

// The picture `camera` gives in a `frame`-sized frame: smoothly scaled, with rounded
// corners (transparent outside them), at its placement. Nothing when there is no picture.
std::optional<PositionedImage> renderPictureInPicture(QSize frame, const QImage& camera, double scale,
                                                      WebcamPosition position);

// Draws that picture into `frame` (Format_RGB32 or Format_ARGB32_Premultiplied, writable
// pixels). False, the frame untouched, when there is no picture to draw. Given a `cache`,
// the picture of the same camera frame (by QImage::cacheKey) at the same place is scaled
// only once: a 60 fps recording meets each frame of a 30 fps camera twice.
bool compositePictureInPicture(QImage& frame, const QImage& camera, double scale, WebcamPosition position,
                               OverlaySpriteCache* cache = nullptr);

} // namespace vesk
