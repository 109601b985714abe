#pragma once

#include "foundation/Error.h"

#include <QRectF>
#include <QSizeF>

#include <optional>

namespace vesk {

// The size and the recorded rectangle of a recording, worked out from what the user chose.
//
// Rectangles named "y-up" are in global points with the origin at the lower-left corner
// of the main screen, the space the recording's area and screen frames are given in;
// "y-down" ones are in Qt's logical desktop coordinates. flipVertically converts between
// the two, in either direction.
namespace RecordingGeometry {

// The movie's pixel size and, for an area or a window, the rectangle to record relative
// to its display's top-left corner, in points (y-down).
struct StreamGeometry {
    int width = 0;
    int height = 0;
    std::optional<QRectF> sourceRect;
    // The window's rectangle cut to its display, y-up (the cursor area of a window).
    std::optional<QRectF> windowRect;
};

// (x, H − y − h, w, h) with H = the main screen's height.
QRectF flipVertically(const QRectF& rect, double mainScreenHeight);

// 0 below 1, else the value truncated and made even (lowest bit cleared).
int even(double n);
// x × scale truncated toward zero.
int px(double x, double scale);

// The movie's size in pixels for a recorded rectangle (any y sense) at a display's
// backing scale: each side times the scale, truncated, 0 when not positive, made even.
// Without a rectangle the whole display is recorded at its size in points, made even,
// and a display below 1 point on a side gives nothing. The recording panel shows this
// size and the recorder records it, so the two never differ, also at scale 1.5.
std::optional<QSizeF> outputPixelSize(const std::optional<QRectF>& rect, const QRectF& displayFrame, double scale);

// A window whose frame (y-down) is cut to the screen (y-up); invalidConfig when nothing
// of it lies on the screen or the size comes out below 1.
Result<StreamGeometry> forWindow(const QRectF& windowFrame, double mainScreenHeight, const QRectF& screen, double scale);
// An area (y-up) of the screen (y-up), cut to the screen as a window is; invalidConfig
// when it does not meet the screen or the size comes out below 1.
Result<StreamGeometry> forArea(const QRectF& area, const QRectF& screen, double scale);
// A whole display at its size in points, not multiplied by the scale.
Result<StreamGeometry> forDisplay(const QSizeF& displaySize);

} // namespace RecordingGeometry
} // namespace vesk
