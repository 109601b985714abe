#pragma once

#include "foundation/Error.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace vesk::x11 {

class XcbConnection;

// Keeps windows of ours in a fixed order at the top of the X stacking order, on a connection
// of our own: first the `overlays` above every other top-level window, then the `above`
// windows directly above the overlays. X11 has no window levels, so whenever a top-level
// window is mapped or restacked the order is checked and restored.
//
// Top-levels are the children of the root window: a window manager's frame stands for a
// client window it decorates. Override-redirect windows (the overlays) are restacked
// directly; a managed window is raised by its window manager (_NET_RESTACK_WINDOW), and the
// overlays then go directly below it. Lives on the GUI thread.
class X11StackingGuard final : public QObject {
    Q_OBJECT
public:
    static Result<std::unique_ptr<X11StackingGuard>> open(const QByteArray& displayName = {});
    ~X11StackingGuard() override;

    // The windows to keep in order (X window ids of ours, bottom to top within each list);
    // restores the order at once. Empty lists stop the guard.
    void setWindows(std::vector<std::uint32_t> overlays, std::vector<std::uint32_t> above);

    // Restores the order now when it is wrong; true when it had to.
    bool enforce();
    // How many times the order had to be restored (for tests).
    int restacks() const { return m_restacks; }

    // The root's children bottom to top (for tests).
    std::vector<std::uint32_t> stackingOrder();

private:
    explicit X11StackingGuard(std::shared_ptr<XcbConnection> conn);
    void readEvents();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> topLevels(const std::vector<std::uint32_t>& windows);
    void askWindowManagerToRaise(std::uint32_t client);

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::uint32_t> m_overlays;
    std::vector<std::uint32_t> m_above;
    int m_restacks = 0;
    // Two clients that both insist on the top would otherwise trade places forever.
    std::chrono::steady_clock::time_point m_windowStart;
    int m_restacksInWindow = 0;
};

} // namespace vesk::x11
