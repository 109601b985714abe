#pragma once

#include "capture/CaptureGeometry.h"
#include "capture/ScreenCaptureSvc.h"
#include "foundation/Error.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace vesk {

class ScreenSource;

// One display as it looked when a selection began.
struct FrozenDisplay {
    DisplayScreen display;
    // The display's pixels (device pixels); display.scale() device pixels per logical pixel.
    QImage image;
};

// The screen as it was when the selection overlays appeared: one picture per display, cut
// from a single grab of the whole desktop, and the window list read right after it, so that
// what lights up under the pointer is what the picture shows. The owner of a selection crops
// the chosen area from here, so the user gets exactly what they saw.
struct FrozenFrame {
    std::vector<FrozenDisplay> displays;
    // Front to back; empty when the desktop gives no list.
    std::vector<ShareableWindow> windows;
    bool windowListAvailable = false;
    QString backend;

    bool isEmpty() const { return displays.empty(); }
    const FrozenDisplay* display(std::uint32_t displayId) const;
    const ShareableWindow* window(std::uint32_t windowId) const;

    // What the user chose on this frame, cropped from its picture: an area of a display
    // (`rect` global logical), or what the display holding a window's centre showed inside
    // the window's frame. Nothing (logged) when the display is not in the frame or the
    // crop holds no pixel.
    std::optional<CaptureResult> captureArea(std::uint32_t displayId, const QRectF& rect) const;
    std::optional<CaptureResult> captureWindow(const ShareableWindow& window, std::uint32_t displayId) const;

    // Grabs the desktop with the windows of `withdraw` (ours) taken off the screen, and reads
    // the window list. Blocks while the display server works: call it off the GUI thread.
    // Only displays that a Qt screen shows are kept.
    static Result<FrozenFrame> take(ScreenSource& source, const std::vector<ScreenSnapshot>& screens,
                                    const std::set<std::uint32_t>& withdraw);

    // The part of `whole` at `area`, sharing its pixels (read-only, copied on write).
    static QImage sharedSlice(const QImage& whole, const QRect& area);
};

} // namespace vesk
