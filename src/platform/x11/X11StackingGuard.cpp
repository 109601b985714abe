#include "platform/x11/X11StackingGuard.h"

#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <algorithm>
#include <set>

namespace vesk::x11 {
namespace {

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

std::vector<std::uint32_t> X11StackingGuard::stackingOrder() {
    xcb_connection_t* c = m_conn->get();
    auto tree = reply(xcb_query_tree_reply, c, xcb_query_tree(c, m_conn->root()));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return std::vector<std::uint32_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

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

void X11StackingGuard::restackAbove(std::uint32_t topLevel, std::uint32_t client) {
    xcb_connection_t* c = m_conn->get();
    const std::uint32_t mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, topLevel, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    if (topLevel == client)
        return;
    // A window manager whose frames take no orders from other clients is asked as a pager
    // would ask it.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = client;
    ev.type = m_conn->ewmh()._NET_RESTACK_WINDOW;
    ev.data.data32[0] = 2;
    ev.data.data32[1] = XCB_NONE;
    ev.data.data32[2] = XCB_STACK_MODE_ABOVE;
    xcb_send_event(c, 0, m_conn->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
}

bool X11StackingGuard::enforce() {
    if (m_overlays.empty())
        return false;
    const std::vector<std::uint32_t> order = stackingOrder();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> wantedPairs = topLevels(m_overlays);
    for (const auto& pair : topLevels(m_above))
        wantedPairs.push_back(pair);
    std::erase_if(wantedPairs, [&](const auto& e) { return std::find(order.begin(), order.end(), e.first) == order.end(); });
    std::vector<std::uint32_t> wanted;
    for (const auto& e : wantedPairs)
        wanted.push_back(e.first);
    const std::set<std::uint32_t> all(wanted.begin(), wanted.end());

    // The wanted order at the top: every other mapped window, the overlays, then ours above.
    std::vector<std::uint32_t> tail;
    for (std::uint32_t w : order)
        if (all.contains(w))
            tail.push_back(w);
    bool inOrder = tail == wanted;
    if (inOrder && !wanted.empty()) {
        // Nothing else may stand above the lowest overlay (unmapped windows do not count).
        const auto lowest = std::find(order.begin(), order.end(), wanted.front());
        xcb_connection_t* c = m_conn->get();
        std::vector<std::pair<std::uint32_t, xcb_get_window_attributes_cookie_t>> cookies;
        for (auto it = lowest; it != order.end(); ++it)
            if (!all.contains(*it))
                cookies.emplace_back(*it, xcb_get_window_attributes(c, *it));
        for (auto& [w, cookie] : cookies) {
            auto attributes = reply(xcb_get_window_attributes_reply, c, cookie);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                inOrder = false;
        }
    }
    if (inOrder)
        return false;

    const auto now = std::chrono::steady_clock::now();
    if (now - m_windowStart > std::chrono::seconds(1)) {
        m_windowStart = now;
        m_restacksInWindow = 0;
    }
    if (++m_restacksInWindow > kMaxRestacksPerSecond)
        return false;
    for (const auto& [topLevel, client] : wantedPairs)
        restackAbove(topLevel, client);
    xcb_flush(m_conn->get());
    ++m_restacks;
    return true;
}

void X11StackingGuard::readEvents() {
    xcb_connection_t* c = m_conn->get();
    bool restacked = false;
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
