#pragma once

#include "foundation/Error.h"
#include "platform/SyntheticScroll.h"

#include <QByteArray>

#include <memory>

namespace vesk::x11 {

class XcbConnection;
class X11ActiveWindowWatcher;

// Wheel clicks through XTEST on a connection of our own: the server treats them as the
// user's, so they reach the window under the pointer through the window manager and any
// grab, in whatever toolkit it is written. X11 core wheel clicks carry no distance: button
// 5 is one click towards the end, and each toolkit decides how far one click scrolls.
// Activation asks the window manager with _NET_ACTIVE_WINDOW; the active window is read
// as any other program sees it. GUI thread.
class X11WheelScroller final : public SyntheticScroll {
public:
    // Connects to `displayName` (empty: $DISPLAY).
    static Result<std::unique_ptr<X11WheelScroller>> open(const QByteArray& displayName = {});
    ~X11WheelScroller() override;

    bool isPermitted() override;
    bool scrollAt(const QPoint& point, int clicks) override;
    std::optional<QPoint> pointerPosition() override;
    void movePointer(const QPoint& point) override;
    bool isProcessActive(std::int64_t pid) override;
    bool activateProcessWindow(std::int64_t pid, const QPoint& point) override;

private:
    X11WheelScroller(std::shared_ptr<XcbConnection> conn, std::unique_ptr<X11ActiveWindowWatcher> watcher);
    bool fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<X11ActiveWindowWatcher> m_watcher;
    bool m_xtest = false;
};

} // namespace vesk::x11
