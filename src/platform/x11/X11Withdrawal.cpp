#include "platform/x11/X11Withdrawal.h"

#include "platform/ScreenSource.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <algorithm>
#include <thread>
#include <unordered_set>

namespace vesk::x11 {
namespace {

using Clock = std::chrono::steady_clock;

// Reads events until every window of `pending` has been unmapped or destroyed, or the
// deadline passes. Events of other windows are dropped: this connection selects nothing
// else.
void awaitUnmaps(xcb_connection_t* c, std::unordered_set<xcb_window_t>& pending, Clock::time_point deadline) {
    while (!pending.empty()) {
        while (XcbReply<xcb_generic_event_t> ev{xcb_poll_for_event(c)}) {
            const std::uint8_t type = ev->response_type & 0x7F;
            if (type == XCB_UNMAP_NOTIFY)
                pending.erase(reinterpret_cast<xcb_unmap_notify_event_t*>(ev.get())->window);
            else if (type == XCB_DESTROY_NOTIFY)
                pending.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(ev.get())->window);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (pending.empty() || left <= 0 || xcb_connection_has_error(c))
            return;
        // Another thread may read our socket for its own replies and queue the events
        // we wait for, so the wait is cut into slices that look at the queue again.
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(std::min<long long>(left, 20)));
    }
}

} // namespace

Result<std::unique_ptr<WindowWithdrawal>> WindowWithdrawal::withdraw(std::shared_ptr<XcbConnection> conn,
                                                                     const std::set<std::uint32_t>& windows,
                                                                     std::chrono::milliseconds timeout,
                                                                     std::chrono::milliseconds settle) {
    std::unique_ptr<WindowWithdrawal> self(new WindowWithdrawal(conn));
    xcb_connection_t* c = conn->get();
    const xcb_ewmh_connection_t& e = conn->ewmh();
    // Stale events from an earlier withdrawal say nothing about this one.
    while (XcbReply<xcb_generic_event_t> ev{xcb_poll_for_event(c)}) {
    }

    auto clientList = reply(xcb_get_property_reply, c,
                            xcb_get_property(c, 0, conn->root(), e._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 1 << 16));
    const std::vector<std::uint32_t> managed = propertyValues32(clientList.get());

    std::unordered_set<xcb_window_t> pending;
    for (std::uint32_t w : windows) {
        auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, w));
        if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            continue;
        Saved saved;
        saved.window = w;
        saved.overrideRedirect = attributes->override_redirect;
        saved.topLevel = topLevelsOf(c, conn->root(), {w}).at(w);
        // Only windows that stand on the desktop themselves: a window embedded in another
        // client (a tray icon in its panel) would be dropped by its host if unmapped.
        if (saved.topLevel != w && std::find(managed.begin(), managed.end(), w) == managed.end())
            continue;
        auto state = reply(xcb_get_property_reply, c, xcb_get_property(c, 0, w, e._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64));
        auto desktop = reply(xcb_get_property_reply, c, xcb_get_property(c, 0, w, e._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 0, 1));
        saved.netState = propertyValues32(state.get());
        saved.netDesktop = propertyValues32(desktop.get());
        // Watch the top-level before the unmap so that its notification cannot slip by.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (!conn->check(xcb_change_window_attributes_checked(c, saved.topLevel, XCB_CW_EVENT_MASK, &mask),
                         QStringLiteral("ChangeWindowAttributes")))
            continue; // gone meanwhile
        auto top = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, saved.topLevel));
        if (top && top->map_state != XCB_MAP_STATE_UNMAPPED)
            pending.insert(saved.topLevel);
        xcb_unmap_window(c, w);
        self->m_windows.push_back(std::move(saved));
    }
    xcb_flush(c);
    if (self->m_windows.empty())
        return self;

    awaitUnmaps(c, pending, Clock::now() + timeout);
    // A top-level we did not hear about may have gone quietly (events lost to a broken
    // connection); the map state is the last word.
    for (auto it = pending.begin(); it != pending.end();) {
        auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, *it));
        it = (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED) ? pending.erase(it) : std::next(it);
    }
    if (auto alive = conn->checkAlive(QStringLiteral("withdrawing our windows")); !alive)
        return fail(alive.error());
    if (!pending.empty())
        return fail(ScreenSourceError::protocol(
            QStringLiteral("%1 of our windows still on screen after %2 ms").arg(pending.size()).arg(timeout.count())));
    if (settle.count() > 0)
        std::this_thread::sleep_for(settle);
    return self;
}

WindowWithdrawal::~WindowWithdrawal() { restore(); }

void WindowWithdrawal::restore() {
    xcb_connection_t* c = m_conn->get();
    const xcb_ewmh_connection_t& e = m_conn->ewmh();
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        const Saved& s = *it;
        // Our interest in the top-level ends here; a destroyed frame makes this a no-op.
        const std::uint32_t none = 0;
        xcb_change_window_attributes(c, s.topLevel, XCB_CW_EVENT_MASK, &none);
        if (!s.overrideRedirect) {
            // EWMH lets a client set these directly while its window is withdrawn; the
            // window manager reads them when it manages the window again.
            if (!s.netState.empty())
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.window, e._NET_WM_STATE, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(s.netState.size()), s.netState.data());
            if (!s.netDesktop.empty())
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.window, e._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32,
                                    static_cast<std::uint32_t>(s.netDesktop.size()), s.netDesktop.data());
            // The window manager left the window where its frame was; a user-position
            // hint keeps it there instead of placing it anew.
            xcb_size_hints_t hints{};
            if (!xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, s.window), &hints, nullptr))
                hints = xcb_size_hints_t{};
            hints.flags |= XCB_ICCCM_SIZE_HINT_US_POSITION;
            xcb_icccm_set_wm_normal_hints(c, s.window, &hints);
        }
        xcb_map_window(c, s.window);
    }
    xcb_flush(c);
    m_windows.clear();
}

} // namespace vesk::x11
