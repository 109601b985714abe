#include "platform/x11/X11Withdrawal.h"

#include "platform/ScreenSource.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/xcb_icccm.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <thread>
#include <unordered_set>

namespace vesk::x11 {
namespace {

using Clock = std::chrono::steady_clock;
using Done = std::optional<xcb_window_t> (*)(const xcb_generic_event_t&);

// EWMH source indication of a pager: the window manager carries out its requests as
// asked, without the focus-stealing rules meant for applications.
constexpr std::uint32_t kSourcePager = 2;

std::optional<xcb_window_t> unmappedOrGone(const xcb_generic_event_t& ev) {
    switch (ev.response_type & 0x7F) {
    case XCB_UNMAP_NOTIFY: return reinterpret_cast<const xcb_unmap_notify_event_t&>(ev).window;
    case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(ev).window;
    default: return std::nullopt;
    }
}

std::optional<xcb_window_t> mappedOrGone(const xcb_generic_event_t& ev) {
    switch (ev.response_type & 0x7F) {
    case XCB_MAP_NOTIFY: return reinterpret_cast<const xcb_map_notify_event_t&>(ev).window;
    case XCB_DESTROY_NOTIFY: return reinterpret_cast<const xcb_destroy_notify_event_t&>(ev).window;
    default: return std::nullopt;
    }
}

// Reads events until `done` has named every window of `pending`, or the deadline passes.
// Other events are dropped: this connection selects nothing else.
void awaitEvents(xcb_connection_t* c, std::unordered_set<xcb_window_t>& pending, Clock::time_point deadline, Done done) {
    while (!pending.empty()) {
        while (XcbReply<xcb_generic_event_t> ev{xcb_poll_for_event(c)}) {
            if (std::optional<xcb_window_t> w = done(*ev))
                pending.erase(*w);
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

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

xcb_get_property_cookie_t askWindowProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                                      std::uint32_t longs = 1) {
    return xcb_get_property(c, 0, w, prop, type, 0, longs);
}

std::vector<std::uint32_t> takeValues(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return propertyValues32(reply(xcb_get_property_reply, c, cookie).get());
}

std::uint32_t takeValue(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    const std::vector<std::uint32_t> v = takeValues(c, cookie);
    return v.empty() ? 0 : v.front();
}

void sendToRoot(XcbConnection& conn, xcb_window_t window, xcb_atom_t type, const std::array<std::uint32_t, 5>& data) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = type;
    std::copy(data.begin(), data.end(), ev.data.data32);
    xcb_send_event(conn.get(), 0, conn.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

} // namespace

Result<std::unique_ptr<WindowWithdrawal>> WindowWithdrawal::withdraw(std::shared_ptr<XcbConnection> conn,
                                                                     const std::set<std::uint32_t>& windows,
                                                                     std::chrono::milliseconds timeout,
                                                                     std::chrono::milliseconds settle) {
    std::unique_ptr<WindowWithdrawal> self(new WindowWithdrawal(conn, timeout));
    xcb_connection_t* c = conn->get();
    const xcb_ewmh_connection_t& e = conn->ewmh();
    const xcb_window_t root = conn->root();
    // Stale events from an earlier withdrawal say nothing about this one.
    while (XcbReply<xcb_generic_event_t> ev{xcb_poll_for_event(c)}) {
    }

    // The map states first, all in one round trip: a grab while none of our windows is
    // on the screen costs nothing more.
    std::vector<std::pair<std::uint32_t, xcb_get_window_attributes_cookie_t>> attributeCookies;
    for (std::uint32_t w : windows)
        attributeCookies.emplace_back(w, xcb_get_window_attributes(c, w));
    std::vector<Saved> mapped;
    for (const auto& [w, cookie] : attributeCookies) {
        auto attributes = reply(xcb_get_window_attributes_reply, c, cookie);
        if (!attributes || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            continue;
        Saved saved;
        saved.window = w;
        saved.overrideRedirect = attributes->override_redirect;
        saved.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        mapped.push_back(std::move(saved));
    }
    if (mapped.empty())
        return self;

    // The desktop as it stands, asked for together.
    auto clientListCookie = askWindowProperty(c, root, e._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 1 << 16);
    auto stackingCookie = askWindowProperty(c, root, e._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 1 << 16);
    auto activeCookie = askWindowProperty(c, root, e._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    auto supportedCookie = askWindowProperty(c, root, e._NET_SUPPORTED, XCB_ATOM_ATOM, 1 << 12);
    auto checkCookie = askWindowProperty(c, root, e._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW);
    auto treeCookie = xcb_query_tree(c, root);
    auto focusCookie = xcb_get_input_focus(c);
    struct WindowCookies {
        xcb_get_property_cookie_t state, desktop, userTimeWindow;
    };
    std::vector<WindowCookies> cookies;
    std::vector<xcb_window_t> ids;
    for (const Saved& s : mapped) {
        cookies.push_back({askWindowProperty(c, s.window, e._NET_WM_STATE, XCB_ATOM_ATOM, 64),
                           askWindowProperty(c, s.window, e._NET_WM_DESKTOP, XCB_ATOM_CARDINAL),
                           askWindowProperty(c, s.window, e._NET_WM_USER_TIME_WINDOW, XCB_ATOM_WINDOW)});
        ids.push_back(s.window);
    }
    const std::vector<std::uint32_t> managed = takeValues(c, clientListCookie);
    const std::vector<std::uint32_t> stacking = takeValues(c, stackingCookie);
    self->m_activeBefore = takeValue(c, activeCookie);
    self->m_wmRestacks = contains(takeValues(c, supportedCookie), e._NET_RESTACK_WINDOW);
    self->m_windowManager = takeValue(c, checkCookie) != 0;
    std::vector<std::uint32_t> rootChildren;
    if (auto tree = reply(xcb_query_tree_reply, c, treeCookie)) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        rootChildren.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    if (auto focus = reply(xcb_get_input_focus_reply, c, focusCookie)) {
        self->m_focusBefore = focus->focus;
        self->m_focusRevert = focus->revert_to;
    }
    const auto topLevels = topLevelsOf(c, root, ids);

    std::vector<xcb_get_property_cookie_t> userTimeCookies;
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        Saved& s = mapped[i];
        s.netState = takeValues(c, cookies[i].state);
        s.netDesktop = takeValues(c, cookies[i].desktop);
        s.userTimeWindow = takeValue(c, cookies[i].userTimeWindow);
        if (s.userTimeWindow == 0)
            s.userTimeWindow = s.window;
        s.topLevel = topLevels.at(s.window);
        s.managed = contains(managed, s.window);
        userTimeCookies.push_back(askWindowProperty(c, s.userTimeWindow, e._NET_WM_USER_TIME, XCB_ATOM_CARDINAL));
    }
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        const std::vector<std::uint32_t> time = takeValues(c, userTimeCookies[i]);
        if (!time.empty())
            mapped[i].userTime = time.front();
    }
    // Only windows that stand on the desktop themselves: a window embedded in another
    // client (a tray icon in its panel) would be dropped by its host if unmapped.
    std::erase_if(mapped, [](const Saved& s) { return s.topLevel != s.window && !s.managed; });
    self->m_windows = std::move(mapped);
    self->noteDesktop(stacking, rootChildren);

    std::unordered_set<xcb_window_t> pending;
    std::vector<Saved> taken;
    for (Saved& saved : self->m_windows) {
        // Watch the top-level before the unmap so that its notification cannot slip by.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        if (!conn->check(xcb_change_window_attributes_checked(c, saved.topLevel, XCB_CW_EVENT_MASK, &mask),
                         QStringLiteral("ChangeWindowAttributes")))
            continue; // gone meanwhile
        auto top = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, saved.topLevel));
        if (top && top->map_state != XCB_MAP_STATE_UNMAPPED)
            pending.insert(saved.topLevel);
        xcb_unmap_window(c, saved.window);
        taken.push_back(std::move(saved));
    }
    self->m_windows = std::move(taken);
    xcb_flush(c);
    if (self->m_windows.empty())
        return self;

    awaitEvents(c, pending, Clock::now() + timeout, &unmappedOrGone);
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

void WindowWithdrawal::noteDesktop(const std::vector<std::uint32_t>& stacking, const std::vector<std::uint32_t>& rootChildren) {
    m_stackingBefore = stacking;
    // A window the window manager does not manage is a child of the root, and the server
    // restacks it exactly: note its neighbours there.
    for (Saved& s : m_windows) {
        const auto at = std::find(rootChildren.begin(), rootChildren.end(), s.topLevel);
        if (s.managed || at == rootChildren.end())
            continue;
        s.stackPosition = static_cast<int>(at - rootChildren.begin());
        if (at != rootChildren.begin())
            s.below = *std::prev(at);
        // Windows are put back from the bottom up, so the window below is always in place
        // by then; the one above is only a reference when it stays on the screen.
        const auto stays = std::find_if(std::next(at), rootChildren.end(), [&](std::uint32_t w) {
            return std::none_of(m_windows.begin(), m_windows.end(), [&](const Saved& o) { return !o.managed && o.topLevel == w; });
        });
        if (stays != rootChildren.end())
            s.above = *stays;
    }
}

WindowWithdrawal::~WindowWithdrawal() { restore(); }

void WindowWithdrawal::restore() {
    if (m_windows.empty())
        return;
    xcb_connection_t* c = m_conn->get();
    const xcb_ewmh_connection_t& e = m_conn->ewmh();
    // Bottom to top within each stacking list, so that each window's lower neighbour is
    // back before the window is placed above it.
    std::stable_sort(m_windows.begin(), m_windows.end(), [](const Saved& a, const Saved& b) {
        return std::tie(a.managed, a.stackPosition) < std::tie(b.managed, b.stackPosition);
    });
    const std::uint32_t none = 0;
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::unordered_set<xcb_window_t> awaiting;
    for (const Saved& s : m_windows) {
        // Our interest in the top-level ends here; a destroyed frame makes this a no-op.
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
        if (s.managed) {
            // The map notification tells that the window manager has taken it back; a
            // window that was not on the screen (its frame hidden) may stay unmapped.
            xcb_change_window_attributes(c, s.window, XCB_CW_EVENT_MASK, &structure);
            if (s.viewable)
                awaiting.insert(s.window);
            // A user time of 0 asks the window manager not to focus a window it maps.
            if (s.window != m_activeBefore) {
                const std::uint32_t zero = 0;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.userTimeWindow, e._NET_WM_USER_TIME, XCB_ATOM_CARDINAL,
                                    32, 1, &zero);
            }
        }
    }
    for (const Saved& s : m_windows)
        xcb_map_window(c, s.window);
    xcb_flush(c);

    if (std::any_of(m_windows.begin(), m_windows.end(), [](const Saved& s) { return s.managed; })) {
        awaitEvents(c, awaiting, Clock::now() + m_timeout, &mappedOrGone);
        for (const Saved& s : m_windows) {
            if (!s.managed || s.window == m_activeBefore)
                continue;
            if (s.userTime)
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, s.userTimeWindow, e._NET_WM_USER_TIME, XCB_ATOM_CARDINAL,
                                    32, 1, &*s.userTime);
            else
                xcb_delete_property(c, s.userTimeWindow, e._NET_WM_USER_TIME);
        }
        const bool activeWasOurs = std::any_of(m_windows.begin(), m_windows.end(),
                                               [&](const Saved& s) { return s.managed && s.window == m_activeBefore; });
        if (activeWasOurs || (m_activeBefore != 0 && takeValue(c, askWindowProperty(c, m_conn->root(), e._NET_ACTIVE_WINDOW,
                                                                              XCB_ATOM_WINDOW)) != m_activeBefore))
            activate(m_activeBefore);
    }
    // Activation raises; the restacking comes after it and has the last word.
    restackManaged();
    for (const Saved& s : m_windows)
        if (!s.managed)
            restack(s);
    if (!m_windowManager && std::any_of(m_windows.begin(), m_windows.end(),
                                        [&](const Saved& s) { return s.window == m_focusBefore; }))
        xcb_set_input_focus(c, m_focusRevert, m_focusBefore, XCB_CURRENT_TIME);
    for (const Saved& s : m_windows)
        if (s.managed)
            xcb_change_window_attributes(c, s.window, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c);
    m_windows.clear();
}

void WindowWithdrawal::restack(const Saved& s) {
    if (s.below == 0 && s.above == 0)
        return;
    const std::uint32_t values[] = {s.below != 0 ? s.below : s.above,
                                    std::uint32_t(s.below != 0 ? XCB_STACK_MODE_ABOVE : XCB_STACK_MODE_BELOW)};
    xcb_configure_window(m_conn->get(), s.topLevel, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
}

void WindowWithdrawal::restackManaged() {
    // The window manager put our windows back on top. Window managers differ in what
    // they make of a sibling in a restack request: some place the window directly above
    // it, others only raise the window to the top of its layer. Placing every window from
    // the lowest of ours upwards, each above the window that was below it, gives the old
    // order under either reading; the windows below ours are never touched.
    std::size_t first = m_stackingBefore.size();
    for (const Saved& s : m_windows)
        if (s.managed)
            if (const auto at = std::find(m_stackingBefore.begin(), m_stackingBefore.end(), s.window); at != m_stackingBefore.end())
                first = std::min(first, std::size_t(at - m_stackingBefore.begin()));
    const xcb_ewmh_connection_t& e = m_conn->ewmh();
    for (std::size_t i = first; i < m_stackingBefore.size(); ++i) {
        const std::uint32_t w = m_stackingBefore[i];
        const std::uint32_t sibling = i == 0 ? 0 : m_stackingBefore[i - 1];
        const std::uint32_t mode = i == 0 ? XCB_STACK_MODE_BELOW : XCB_STACK_MODE_ABOVE;
        if (m_wmRestacks) {
            sendToRoot(*m_conn, w, e._NET_RESTACK_WINDOW, {kSourcePager, sibling, mode, 0, 0});
        } else {
            // A configure request with a sibling, as ICCCM clients send it.
            const std::uint32_t values[] = {sibling, mode};
            xcb_configure_window(m_conn->get(), w,
                                 sibling ? XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE : XCB_CONFIG_WINDOW_STACK_MODE,
                                 sibling ? values : values + 1);
        }
    }
}

void WindowWithdrawal::activate(std::uint32_t window) {
    sendToRoot(*m_conn, window, m_conn->ewmh()._NET_ACTIVE_WINDOW, {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
}

} // namespace vesk::x11
