/*
 * Watches the root's children and puts our windows back on top when something disturbs their
 * order. Both setWindows() and map or restack events lead to enforce(), which takes a snapshot of
 * the stacking order, maps our windows to their top-levels, compares positions and sends restack
 * requests only when the order is wrong. Those requests cause events of their own, so a restack is
 * followed by another check, and the cycle ends once the order is found right. A limit per second
 * bounds it when another client keeps fighting back.
 */
#include "platform/x11/X11StackingGuard.h"

#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <set>

namespace vesk::x11 {
namespace {

// Attempts beyond this number within a counting period are dropped by enforce().
constexpr int kMaxRestacksPerSecond = 20;

} // namespace

Result<std::unique_ptr<X11StackingGuard>> X11StackingGuard::open(const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    return std::unique_ptr<X11StackingGuard>(new X11StackingGuard(std::move(*conn)));
}

X11StackingGuard::X11StackingGuard(std::shared_ptr<XcbConnection> conn) : m_conn(std::move(conn)) {
    xcb_connection_t* c = m_conn->get();
    // Maps and restacks of the root's children reach us as events on our connection.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure events selected on the root cover its direct children only, which are exactly
    // the windows whose order matters here.
    xcb_change_window_attributes(c, m_conn->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11StackingGuard::readEvents);
}

X11StackingGuard::~X11StackingGuard() = default;

void X11StackingGuard::setWindows(std::vector<std::uint32_t> overlays, std::vector<std::uint32_t> above) {
    m_overlays = std::move(overlays);
    m_above = std::move(above);
    enforce();
}

// QueryTree lists children bottom to top, so a higher index means nearer to the viewer. A failed
// query gives an empty list, in which enforce() finds none of our windows and so changes nothing.
std::vector<std::uint32_t> X11StackingGuard::stackingOrder() {
    xcb_connection_t* c = m_conn->get();
    auto tree = reply(xcb_query_tree_reply, c, xcb_query_tree(c, m_conn->root()));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<std::uint32_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

// Pairs each top-level with a client inside it, in the order of the input. Windows with no known
// top-level are left out, and when two clients share a frame only the first is kept, so a frame is
// restacked once.
std::vector<std::pair<std::uint32_t, std::uint32_t>> X11StackingGuard::topLevels(const std::vector<std::uint32_t>& windows) {
    const auto top = topLevelsOf(m_conn->get(), m_conn->root(), windows);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out; // top-level, client
    for (std::uint32_t w : windows) {
        auto it = top.find(w);
        if (it == top.end())
            continue;
        if (std::none_of(out.begin(), out.end(), [&](const auto& e) { return e.first == it->second; }))
            out.emplace_back(it->second, w);
    }
    return out;
}

void X11StackingGuard::askWindowManagerToRaise(std::uint32_t client) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = client;
    ev.type = m_conn->ewmh()._NET_RESTACK_WINDOW;
    ev.data.data32[0] = 2; // as a pager asks: window managers honour it without focus rules
    ev.data.data32[1] = XCB_NONE;
    ev.data.data32[2] = XCB_STACK_MODE_ABOVE;
    // Sent to the root with the substructure masks, the message reaches the window manager, which
    // holds the redirect selection there.
    xcb_send_event(m_conn->get(), 0, m_conn->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<const char*>(&ev));
}

// Returns false when there is nothing to guard, when the order is right and also when the restack
// limit is used up; true means that requests were sent, not that the order has already changed.
bool X11StackingGuard::enforce() {
    if (m_overlays.empty())
        return false;
    xcb_connection_t* c = m_conn->get();
    const std::vector<std::uint32_t> order = stackingOrder();
    // Index in the snapshot, or -1 for a window that isn't a child of the root in it. Positions
    // stay those from before any restacking below.
    const auto position = [&](std::uint32_t w) {
        const auto it = std::find(order.begin(), order.end(), w);
        return it == order.end() ? -1 : int(it - order.begin());
    };
    std::vector<std::pair<std::uint32_t, std::uint32_t>> overlays = topLevels(m_overlays);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> above = topLevels(m_above);
    // A window can vanish between the queries; a position of -1 would otherwise pass for the
    // lowest overlay.
    std::erase_if(overlays, [&](const auto& e) { return position(e.first) < 0; });
    std::erase_if(above, [&](const auto& e) { return position(e.first) < 0; });
    if (overlays.empty())
        return false;

    std::set<std::uint32_t> ours;
    // The starting values are neutral: with no windows in `above`, lowestAbove stays at
    // order.size() and the comparison below holds. With overlays at 5 and 6 and `above` at 8, 6 <
    // 8 holds, and index 7 is then looked at as a stranger.
    int lowestOverlay = int(order.size()), highestOverlay = -1, lowestAbove = int(order.size());
    for (const auto& [top, client] : overlays) {
        ours.insert(top);
        lowestOverlay = std::min(lowestOverlay, position(top));
        highestOverlay = std::max(highestOverlay, position(top));
    }
    for (const auto& [top, client] : above) {
        ours.insert(top);
        lowestAbove = std::min(lowestAbove, position(top));
    }
    // In order when ours are above the overlays and nothing else that shows stands above the
    // lowest overlay.
    bool inOrder = highestOverlay < lowestAbove;
    if (inOrder) {
        // All requests go out before the first reply is awaited, so the whole batch costs about
        // one round trip instead of one per window. Unmapped strangers don't count, as they hide
        // nothing.
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (int i = lowestOverlay; i < int(order.size()); ++i)
            if (!ours.contains(order[std::size_t(i)]))
                cookies.push_back(xcb_get_window_attributes(c, order[std::size_t(i)]));
        for (auto cookie : cookies) {
            auto attributes = reply(xcb_get_window_attributes_reply, c, cookie);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                inOrder = false;
        }
    }
    if (inOrder)
        return false;

    const auto now = std::chrono::steady_clock::now();
    // The count restarts with the first attempt more than a second after the period began. Within
    // a period the 20th attempt still restacks and the 21st gives up.
    if (now - m_windowStart > std::chrono::seconds(1)) {
        m_windowStart = now;
        m_restacksInWindow = 0;
    }
    if (++m_restacksInWindow > kMaxRestacksPerSecond)
        return false;

    const std::uint32_t stackAbove = XCB_STACK_MODE_ABOVE;
    if (above.empty()) {
        // Each one is raised over the one before, so the list's bottom-to-top order survives: {A,
        // B} ends with B on top.
        for (const auto& [top, client] : overlays)
            xcb_configure_window(c, top, XCB_CONFIG_WINDOW_STACK_MODE, &stackAbove);
    } else {
        // Our windows go to the top: override-redirect ones directly, managed ones through
        // the window manager (it owns their frames). The overlays then go right below the
        // lowest of them; when the window manager raises a frame later, the order is
        // checked again and the overlays follow.
        std::uint32_t lowest = above.front().first;
        for (const auto& [top, client] : above) {
            auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, top));
            if (attributes && attributes->override_redirect)
                xcb_configure_window(c, top, XCB_CONFIG_WINDOW_STACK_MODE, &stackAbove);
            else
                askWindowManagerToRaise(client);
            if (position(top) < position(lowest))
                lowest = top;
        }
        // Each overlay is placed directly under `lowest`, pushing the earlier ones down: for {A,
        // B}, A goes below it, then B goes between A and it.
        for (const auto& [top, client] : overlays) {
            const std::uint32_t values[] = {lowest, XCB_STACK_MODE_BELOW};
            xcb_configure_window(c, top, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }
    // The requests only sit in xcb's output buffer until they are flushed.
    xcb_flush(c);
    ++m_restacks;
    return true;
}

void X11StackingGuard::readEvents() {
    xcb_connection_t* c = m_conn->get();
    bool restacked = false;
    // Drains the queue first and checks once, however many windows moved, since enforce() reads
    // the whole order afresh anyway.
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
        XcbReply<xcb_generic_event_t> event(raw);
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY || type == XCB_CIRCULATE_NOTIFY)
            restacked = true;
    }
    if (restacked)
        enforce();
}

} // namespace vesk::x11

#include "moc_X11StackingGuard.cpp"
