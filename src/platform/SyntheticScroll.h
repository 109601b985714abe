#pragma once

#include <QPoint>

#include <cstdint>
#include <optional>

namespace vesk {

// Wheel input for another application's window, as a scroll capture sends it: the pointer
// is moved over the point and the wheel turned there, so the input goes to whatever window
// is under it, as a user's wheel would. Points are in device pixels of the virtual
// desktop. GUI thread.
class SyntheticScroll {
public:
    virtual ~SyntheticScroll() = default;

    // Whether input may be posted at all; nothing can be asked for where it may not.
    virtual bool isPermitted() = 0;
    // Moves the pointer to `point` and sends `clicks` wheel clicks towards the end of the
    // page. False when they could not be sent.
    virtual bool scrollAt(const QPoint& point, int clicks) = 0;
    // Where the pointer is now; nothing when that cannot be read.
    virtual std::optional<QPoint> pointerPosition() = 0;
    virtual void movePointer(const QPoint& point) = 0;

    // True when the window manager's active window belongs to process `pid`.
    virtual bool isProcessActive(std::int64_t pid) = 0;
    // Asks the window manager to activate the topmost normal window of process `pid`
    // under `point`; true when the request was sent.
    virtual bool activateProcessWindow(std::int64_t pid, const QPoint& point) = 0;
};

} // namespace vesk
