#pragma once

#include <QRect>
#include <QSize>
#include <QSizeF>

#include <optional>

namespace vesk {

// Where the video editor's preview lies in the area above its playback bar: the canvas
// (the movie with its background padding, widened or heightened to the canvas aspect
// ratio, never cutting the movie) fitted and centred in the host, and the movie's picture
// centred in the canvas. The canvas is the export's canvas without crop and shadow, so the
// preview has the exported proportions. Padding and corner radius are in movie pixels
// and scale with the preview. Pure.
struct PreviewLayoutInputs {
    QSizeF videoSize; // previewVideoSize
    bool showBackground = false;
    double padding = 0;
    double cornerRadius = 0;
    std::optional<double> aspectRatio;
};

struct PreviewLayout {
    QRect canvas; // in the host
    QRect player; // in the canvas
    double scale = 1;
    double cornerRadius = 0; // host pixels
};

// The movie's size for the preview: `sourceSize` with each side raised to at least 1 when
// both are above 0; 16 x 9 while it is not known.
QSizeF previewVideoSize(QSizeF sourceSize);

// None while the host is not more than 1 pixel either way, or when the canvas cannot be
// measured at all. An aspect ratio whose canvas would not be finite (a damaged project's
// 1e300) is ignored, as one of 0, below 0 or not a number is.
std::optional<PreviewLayout> previewLayout(const PreviewLayoutInputs& inputs, QSize host);

} // namespace vesk
