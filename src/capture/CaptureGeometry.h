#pragma once

#include "platform/ScreenSource.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// A Qt screen as captured on the GUI thread, so that worker threads never touch QScreen.
struct ScreenSnapshot {
    QString name;
    // Logical (device-independent) pixels of Qt's virtual desktop.
    QRect geometry;
    double devicePixelRatio = 1.0;
};

// A display of the screen layer with the Qt screen that shows it, when there is one.
struct DisplayScreen {
    DisplayInfo display;
    std::optional<ScreenSnapshot> screen;

    // The display's frame in Qt's logical coordinates: the screen's geometry, else the
    // display's own geometry scaled by its own ratio about its top-left corner.
    QRectF logicalFrame() const;
    double scale() const { return screen ? screen->devicePixelRatio : display.devicePixelRatio; }
    // Device pixels of the virtual desktop to Qt's logical coordinates.
    QRectF toLogical(const QRect& native) const;
};

namespace CaptureGeometry {

// The Qt screen showing a display: the one with the display's name, else the one whose
// top-left corner and device size match the display's.
std::optional<ScreenSnapshot> matchScreen(const DisplayInfo& display, const std::vector<ScreenSnapshot>& screens);
std::vector<DisplayScreen> pairDisplays(const std::vector<DisplayInfo>& displays, const std::vector<ScreenSnapshot>& screens);

// `rect` (logical, global) in the pixels of the display image of a screen at
// `screenFrame` with `scale` device pixels per logical pixel, before any rounding.
QRectF pixelRect(const QRectF& rect, const QRectF& screenFrame, double scale);

// The pixels of a display image that `rect` (logical, global) covers, for a screen at
// `screenFrame` with `scale` device pixels per logical pixel. Edges between pixels move
// outwards, so every pixel the rectangle touches is kept; fractional scales are used
// as they are. Nothing when a number is not finite, the size is not positive or the
// scale is not. Edges far beyond any image (the rectangle comes from outside) are held
// at a distance that no image reaches, which leaves the cut to the image the same.
std::optional<QRect> cropRectInPixels(const QRectF& rect, const QRectF& screenFrame, double scale);

// `crop` cut to an image of `imageSize`; nothing when they do not meet.
std::optional<QRect> clipToImage(const QRect& crop, const QSize& imageSize);

// Index of the display for a window: the first whose frame holds the window's midpoint,
// else the first it overlaps, else `fallback` (the primary). All in device pixels.
std::size_t displayIndexForWindow(const QRect& windowFrame, const std::vector<DisplayScreen>& displays, std::size_t fallback);

// "(120.0, 340.5, 800.0, 600.0)": x, y, width and height as shortest decimals that
// always show a fractional part.
QString formatRect(const QRectF& rect);
QString formatNumber(double value);

} // namespace CaptureGeometry
} // namespace vesk
