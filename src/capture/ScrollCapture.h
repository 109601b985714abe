#pragma once

#include "capture/CaptureResult.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesk {

// What the capture coordinator needs of scroll capture. Scroll capture implements it; the
// application shell registers that implementation with CaptureMgr. GUI thread.
class ScrollCapture {
public:
    // The stitched capture (mode scroll), or nothing.
    using Completion = std::function<void(std::optional<CaptureResult>)>;

    virtual ~ScrollCapture() = default;

    // A scroll capture with a selection of its own. `completion` runs once: at once with
    // nothing when it refuses (a session is running, the selection overlay is busy, the
    // scrolling permissions are missing), else later with the result or nothing.
    virtual void start(Completion completion) = 0;

    // A session is running.
    virtual bool hasSession() const = 0;
    // Brings the running session's window to the front, when it has one.
    virtual void raiseSessionWindow() = 0;
    // True when automatic scrolling may run (asking for the permission once). When it
    // gives false it has logged why; the coordinator then ends the capture.
    virtual bool ensureScrollPermissions() = 0;
    // Scrolls `rect` (global logical coordinates) of a display and stitches what it sees;
    // `completion` runs once.
    virtual void startSession(std::uint32_t displayId, const QRectF& rect, Completion completion) = 0;
};

} // namespace vesk
