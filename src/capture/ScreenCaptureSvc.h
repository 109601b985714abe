#pragma once

#include "capture/CaptureGeometry.h"
#include "capture/CaptureResult.h"
#include "platform/ScreenSource.h"

#include <QFuture>
#include <QRectF>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vesk {

// A window the selection overlay can snap to.
struct ShareableWindow {
    WindowInfo info;
    // The window's frame with its decorations, in Qt's logical desktop coordinates.
    QRectF frame;
    // Its client area alone, in the same coordinates (mapped through the same display).
    QRectF clientFrame;
};

// Still screenshots: a whole display, an area of one display, or the rectangle of one
// window, each with a set of windows left out. Keeps no state; make one where needed.
//
// Every operation is called on the GUI thread, which snapshots the Qt screens and the
// application's windows there; the pixels are read on a worker thread. The futures
// finish on that worker: continue with `.then(context, ...)` to get back to the GUI
// thread. No operation fails loudly: failures are logged and give no result.
//
// The excluded windows that belong to this application are withdrawn from the screen
// while the pixels are read, and come back afterwards; other windows cannot be left out
// of an X11 grab and stay in the picture.
class ScreenCaptureSvc {
public:
    // Uses the screen layer of the session (X11, else the desktop portal).
    ScreenCaptureSvc();
    explicit ScreenCaptureSvc(std::shared_ptr<ScreenSource> source);

    // The display with `displayId`; when it has gone, the first display instead (the
    // result still names the requested identifier).
    QFuture<std::optional<CaptureResult>> captureFullDisplay(std::uint32_t displayId,
                                                             const std::set<std::uint32_t>& excluded) const;
    // `rect` is in Qt's logical desktop coordinates; the crop keeps every device pixel
    // it touches and is cut to the display.
    QFuture<std::optional<CaptureResult>> captureArea(std::uint32_t displayId, const QRectF& rect,
                                                      const std::set<std::uint32_t>& excluded) const;
    // What the screen shows inside the window's frame on the display holding the
    // window's midpoint: windows in front of it are in the picture.
    QFuture<std::optional<CaptureResult>> captureWindow(std::uint32_t windowId,
                                                        const std::set<std::uint32_t>& excluded) const;

    // On-screen application windows at least 20 logical pixels wide and high, front to
    // back. Desktop and dock windows are never listed; our own windows are.
    static QFuture<std::vector<ShareableWindow>> listShareableWindows();
    static QFuture<std::vector<ShareableWindow>> listShareableWindows(std::shared_ptr<ScreenSource> source);

    // The pixels of `rect` (logical, global) in the image of a display shown at
    // `screenFrame` with `scale` device pixels per logical pixel: every pixel the
    // rectangle touches, cut to the image. Logs the capture, or why there is none.
    static std::optional<QImage> cropDisplayImage(const QImage& displayImage, const QRectF& screenFrame, double scale,
                                                  const QRectF& rect);

    // The X window ids of the application's top-level windows that exist on the server.
    static std::set<std::uint32_t> ownWindowNumbers();

    // The filter and order of listShareableWindows, on a window list already read.
    static std::vector<ShareableWindow> shareableWindows(const std::vector<WindowInfo>& windows,
                                                         const std::vector<DisplayScreen>& displays);

private:
    std::shared_ptr<ScreenSource> m_source;
};

// The screen layer of this session, made on first use: X11 when the session is not a
// Wayland session and an X server answers, else the desktop portal. Null when neither
// is there.
std::shared_ptr<ScreenSource> sessionScreenSource();
// The desktop session is a Wayland session (an X server there is XWayland).
bool isWaylandSession();

} // namespace vesk
