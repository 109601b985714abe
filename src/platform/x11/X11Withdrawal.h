#pragma once

#include "foundation/Error.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace vesk::x11 {

class XcbConnection;

// Takes windows of this process off the screen for the length of a grab and puts them
// back afterwards.
//
// The windows are unmapped on our own connection rather than hidden through Qt: Qt keeps
// believing they are shown, so no hide or show events run, modal dialogs keep their event
// loops and nothing needs the GUI thread. An unmapped client window is withdrawn in the
// ICCCM sense, and the window manager then unmaps (or destroys) its frame; the withdrawal
// is complete once the server reports every top-level gone. The window manager drops the
// EWMH state of a withdrawn window, so the state, the desktop and a user-position hint
// are written back before the window is mapped again.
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
        std::vector<std::uint32_t> netState;
        std::vector<std::uint32_t> netDesktop;
    };

private:
    explicit WindowWithdrawal(std::shared_ptr<XcbConnection> conn) : m_conn(std::move(conn)) {}
    void restore();

    std::shared_ptr<XcbConnection> m_conn;
    std::vector<Saved> m_windows;
};

} // namespace vesk::x11
