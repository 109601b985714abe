#pragma once

#include "foundation/Error.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vesk::x11 {

class XcbConnection;

// Takes windows of this process off the screen for the length of a grab and puts them
// back afterwards, leaving the desktop as it was.
//
// The windows are unmapped on our own connection rather than hidden through Qt: Qt keeps
// believing they are shown, so no hide or show events run, modal dialogs keep their event
// loops and nothing needs the GUI thread. An unmapped client window is withdrawn in the
// ICCCM sense, and the window manager then unmaps (or destroys) its frame; the withdrawal
// is complete once the server reports every top-level gone. The window manager drops the
// EWMH state of a withdrawn window, so the state, the desktop and a user-position hint
// are written back before the window is mapped again.
//
// A window mapped again is a new window to the window manager, which raises it and may
// give it the focus. So the stacking and the active window are noted before the unmap;
// afterwards the windows are restacked in their old order, and the window that was
// active is active again.
class WindowWithdrawal {
public:
    // Unmaps every mapped window of `windows` and waits, at most `timeout`, until the
    // server confirms that each is off the screen, then `settle` more so that clients and
    // compositors can repaint what was underneath. Windows that are not mapped, or gone,
    // are left alone. Fails (after putting back what it took) when a window is still
    // visible at the time-out.
    static Result<std::unique_ptr<WindowWithdrawal>> withdraw(std::shared_ptr<XcbConnection> conn,
                                                              const std::set<std::uint32_t>& windows,
                                                              std::chrono::milliseconds timeout,
                                                              std::chrono::milliseconds settle);
    // Puts the windows back.
    ~WindowWithdrawal();
    WindowWithdrawal(const WindowWithdrawal&) = delete;
    WindowWithdrawal& operator=(const WindowWithdrawal&) = delete;

    std::size_t count() const { return m_windows.size(); }

    struct Saved {
        std::uint32_t window = 0;
        std::uint32_t topLevel = 0;
        bool overrideRedirect = false;
        // Mapped with every ancestor mapped: on the screen.
        bool viewable = false;
        // Listed by the window manager, which stacks and focuses it.
        bool managed = false;
        std::vector<std::uint32_t> netState;
        std::vector<std::uint32_t> netDesktop;
        // Where an unmanaged window stood among the root's children: its position, the
        // window directly below it, and the nearest window above it that stays on the
        // screen. 0 when there is none.
        int stackPosition = -1;
        std::uint32_t below = 0;
        std::uint32_t above = 0;
        // The window that carries its _NET_WM_USER_TIME (Qt keeps it on a helper window)
        // and the value it had, so that the map can be made without a claim to the focus.
        std::uint32_t userTimeWindow = 0;
        std::optional<std::uint32_t> userTime;
    };

private:
    WindowWithdrawal(std::shared_ptr<XcbConnection> conn, std::chrono::milliseconds timeout)
        : m_conn(std::move(conn)), m_timeout(timeout) {}
    void noteDesktop(const std::vector<std::uint32_t>& stacking, const std::vector<std::uint32_t>& rootChildren);
    void restore();
    void restack(const Saved& s);
    void restackManaged();
    void activate(std::uint32_t window);

    std::shared_ptr<XcbConnection> m_conn;
    std::chrono::milliseconds m_timeout;
    std::vector<Saved> m_windows;
    // The desktop before the withdrawal: the window manager's stacking, bottom to top.
    std::vector<std::uint32_t> m_stackingBefore;
    std::uint32_t m_activeBefore = 0;
    std::uint32_t m_focusBefore = 0;
    std::uint8_t m_focusRevert = 0;
    bool m_windowManager = false;
    bool m_wmRestacks = false;
};

} // namespace vesk::x11
