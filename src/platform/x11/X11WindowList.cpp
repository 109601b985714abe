/*
 * Takes a snapshot of the desktop's client windows in phases, each sending its batch of requests
 * before reading the answers. queryWindows first reads the root's properties and children, then
 * the details of each client, and then uses topLevelsOf to climb to the windows directly under the
 * root. Those top-levels supply the stacking index and, where a client has no usable frame
 * extents, the frame geometry. Clients may vanish between phases, so results are carried from one
 * phase to the next by window id and not by position.
 */
#include "platform/x11/X11WindowList.h"

#include "platform/x11/X11WindowDesktop.h"
#include "platform/x11/XcbConnection.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace vesk::x11 {
namespace {

using PropReply = XcbReply<xcb_get_property_reply_t>;

// 32767, the largest signed 16-bit value. Extents up to this limit can be cast to int and negated
// without overflow.
constexpr std::uint32_t kMaxFrameExtent = 0x7FFF;

// `longs` counts 32-bit units, so 1024 allows 4096 bytes of text; a longer value comes back cut at
// that point. Each cookie must later be taken or discarded, or its reply stays queued in the
// connection.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                                      std::uint32_t longs = 64) {
    return xcb_get_property(c, 0, w, prop, type, 0, longs);
}

PropReply takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    return reply(xcb_get_property_reply, c, cookie);
}

// One client's requests in flight. queryWindows fills this by position, and the first nine fields
// share one type, so a changed order here or there would still compile and mix up the properties.
struct ClientCookies {
    xcb_get_property_cookie_t netName, wmName, pid, wmClass, extents, type, state, desktop, opacity;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
};

WindowType typeFromAtoms(const xcb_ewmh_connection_t& e, const std::vector<std::uint32_t>& atoms) {
    const std::pair<xcb_atom_t, WindowType> table[] = {
        {e._NET_WM_WINDOW_TYPE_NORMAL, WindowType::normal},
        {e._NET_WM_WINDOW_TYPE_DIALOG, WindowType::dialog},
        {e._NET_WM_WINDOW_TYPE_UTILITY, WindowType::utility},
        {e._NET_WM_WINDOW_TYPE_TOOLBAR, WindowType::toolbar},
        {e._NET_WM_WINDOW_TYPE_MENU, WindowType::menu},
        {e._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, WindowType::menu},
        {e._NET_WM_WINDOW_TYPE_POPUP_MENU, WindowType::menu},
        {e._NET_WM_WINDOW_TYPE_SPLASH, WindowType::splash},
        {e._NET_WM_WINDOW_TYPE_DOCK, WindowType::dock},
        {e._NET_WM_WINDOW_TYPE_DESKTOP, WindowType::desktop},
        {e._NET_WM_WINDOW_TYPE_NOTIFICATION, WindowType::notification},
    };
    // The list is in order of preference; the first type we know wins.
    for (std::uint32_t a : atoms)
        for (const auto& [atom, type] : table)
            if (a == atom)
                return type;
    // A window that states no type counts as normal, while one that lists only types missing from
    // the table is `other`.
    return atoms.empty() ? WindowType::normal : WindowType::other;
}

QString titleOf(const xcb_get_property_reply_t* netName, const xcb_get_property_reply_t* wmName) {
    const QByteArray utf8 = propertyBytes(netName);
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    // WM_NAME is usually Latin-1 (STRING); COMPOUND_TEXT titles are read the same way,
    // which keeps their ASCII part.
    return QString::fromLatin1(propertyBytes(wmName));
}

QString classOf(const xcb_get_property_reply_t* wmClass) {
    // WM_CLASS is "instance\0class\0".
    const QList<QByteArray> parts = propertyBytes(wmClass).split('\0');
    // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty tail, so the class is part 1.
    // Without a separator there is a single part and the class stays empty.
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts[1]) : QString();
}

// Waits for its own round trip, which also flushes the requests queued before it. The atom is
// created if the server does not know it yet.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    auto r = reply(xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

// Each round asks for the parent of the highest ancestor found so far and moves up one level. For
// a client W in a frame F under the root, round one sets top[W] to F; round two finds that F's
// parent is the root and drops W from `pending` with F kept. A window whose query fails keeps the
// last ancestor reached. Every requested window has an entry from the start, so callers may look
// it up with at().
std::unordered_map<xcb_window_t, xcb_window_t> topLevelsOf(xcb_connection_t* c, xcb_window_t root,
                                                            const std::vector<xcb_window_t>& windows) {
    std::unordered_map<xcb_window_t, xcb_window_t> top; // window -> the highest ancestor found so far
    std::vector<xcb_window_t> pending = windows;
    for (xcb_window_t w : windows)
        top[w] = w;
    // The bound limits the round trips; a window nested deeper than this ends with its 16th
    // ancestor.
    for (int depth = 0; depth < 16 && !pending.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t w : pending)
            cookies.push_back(xcb_query_tree(c, top[w]));
        std::vector<xcb_window_t> next;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            auto r = reply(xcb_query_tree_reply, c, cookies[i]);
            if (!r || r->parent == root || r->parent == XCB_NONE)
                continue;
            top[pending[i]] = r->parent;
            next.push_back(pending[i]);
        }
        pending = std::move(next);
    }
    return top;
}

Result<std::vector<WindowInfo>> queryWindows(XcbConnection& conn) {
    xcb_connection_t* c = conn.get();
    const xcb_ewmh_connection_t& e = conn.ewmh();
    const xcb_window_t root = conn.root();

    auto stackingCookie = askProperty(c, root, e._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 1 << 16);
    auto listCookie = askProperty(c, root, e._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 1 << 16);
    auto desktopCookie = askProperty(c, root, e._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 1);
    auto rootTreeCookie = xcb_query_tree(c, root);
    const xcb_atom_t opacityAtom = internAtom(c, "_NET_WM_WINDOW_OPACITY");

    std::vector<std::uint32_t> clients = propertyValues32(takeProperty(c, stackingCookie).get());
    // The stacking list is preferred. When it is missing or empty the plain list takes over,
    // otherwise that reply is discarded so that it does not pile up in the connection.
    if (clients.empty())
        clients = propertyValues32(takeProperty(c, listCookie).get());
    else
        xcb_discard_reply(c, listCookie.sequence);
    const std::vector<std::uint32_t> currentDesktop = propertyValues32(takeProperty(c, desktopCookie).get());
    auto rootTree = reply(xcb_query_tree_reply, c, rootTreeCookie);
    // A dead connection and a failed request both show up as a null reply; checkAlive tells them
    // apart for the error.
    if (!rootTree) {
        if (auto alive = conn.checkAlive(QStringLiteral("listing the windows")); !alive)
            return fail(alive.error());
        return fail(ScreenSourceError::protocol(QStringLiteral("QueryTree of the root window failed")));
    }
    // This points into the reply, so rootTree must live until the stacking index has been built
    // further down.
    const xcb_window_t* rootChildren = xcb_query_tree_children(rootTree.get());
    const int rootChildCount = xcb_query_tree_children_length(rootTree.get());

    // Without a window manager's list, the root's children in stacking order are the
    // clients; unmapped ones drop out below through their map state.
    if (clients.empty())
        clients.assign(rootChildren, rootChildren + rootChildCount);

    std::vector<ClientCookies> cookies;
    cookies.reserve(clients.size());
    // Only sends. Reading any reply inside this loop would cost a round trip per window.
    for (xcb_window_t w : clients) {
        cookies.push_back({
            askProperty(c, w, e._NET_WM_NAME, e.UTF8_STRING, 1024),
            askProperty(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024),
            askProperty(c, w, e._NET_WM_PID, XCB_ATOM_CARDINAL, 1),
            askProperty(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
            askProperty(c, w, e._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4),
            askProperty(c, w, e._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM),
            askProperty(c, w, e._NET_WM_STATE, XCB_ATOM_ATOM),
            askProperty(c, w, e._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 1),
            askProperty(c, w, opacityAtom, XCB_ATOM_CARDINAL, 1),
            xcb_get_window_attributes(c, w),
            xcb_get_geometry(c, w),
            xcb_translate_coordinates(c, w, root, 0, 0),
        });
    }

    std::vector<WindowInfo> out;
    std::unordered_map<xcb_window_t, QRect> clientRects;
    std::unordered_map<xcb_window_t, std::vector<std::uint32_t>> extents;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const ClientCookies& k = cookies[i];
        // All replies of a client are taken before the first `continue`, so a skipped window
        // leaves none behind in the connection.
        PropReply netName = takeProperty(c, k.netName), wmName = takeProperty(c, k.wmName);
        PropReply pid = takeProperty(c, k.pid), wmClass = takeProperty(c, k.wmClass);
        PropReply ext = takeProperty(c, k.extents), type = takeProperty(c, k.type);
        PropReply state = takeProperty(c, k.state), desktop = takeProperty(c, k.desktop);
        PropReply opacity = takeProperty(c, k.opacity);
        auto attributes = reply(xcb_get_window_attributes_reply, c, k.attributes);
        auto geometry = reply(xcb_get_geometry_reply, c, k.geometry);
        auto origin = reply(xcb_translate_coordinates_reply, c, k.origin);
        // A window that went away between the list and our questions is skipped.
        if (!attributes || !geometry || !origin)
            continue;
        // Stand-ins from the root's children: only what a user can see counts.
        if (attributes->override_redirect || attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
            continue;

        WindowInfo info;
        info.id = clients[i];
        info.title = titleOf(netName.get(), wmName.get());
        if (auto v = propertyValues32(pid.get()); !v.empty() && v[0] > 0)
            info.pid = v[0];
        info.appClass = classOf(wmClass.get());
        info.type = typeFromAtoms(e, propertyValues32(type.get()));
        for (std::uint32_t a : propertyValues32(state.get())) {
            info.hidden |= a == e._NET_WM_STATE_HIDDEN;
            info.above |= a == e._NET_WM_STATE_ABOVE;
            info.below |= a == e._NET_WM_STATE_BELOW;
            info.fullscreen |= a == e._NET_WM_STATE_FULLSCREEN;
        }
        const std::vector<std::uint32_t> onDesktop = propertyValues32(desktop.get());
        // A window or a window manager that names no desktop counts as current. A window on
        // desktop 2 while 0 is current does not, unless its value is kAllDesktops.
        info.onCurrentDesktop = onDesktop.empty() || currentDesktop.empty() || onDesktop[0] == kAllDesktops
                                || onDesktop[0] == currentDesktop[0];
        // False also for a mapped window inside an unmapped frame.
        info.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // Compositors read the property as a fraction of the full 32-bit range.
        if (auto v = propertyValues32(opacity.get()); !v.empty())
            info.opacity = double(v[0]) / double(0xFFFFFFFFu);
        // The position comes from translating the client's origin to the root, since the x and y
        // of its geometry are relative to its parent, which may be a frame.
        clientRects[info.id] = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        info.clientFrame = clientRects[info.id];
        // Any client may write the extents; values beyond the 16-bit coordinates of X are
        // nonsense that would wrap the frame around, so the frame's own geometry decides.
        std::vector<std::uint32_t> frameExtents = propertyValues32(ext.get());
        // One value out of range discards all four. The size test below then treats the window as
        // if it had no extents.
        if (std::any_of(frameExtents.begin(), frameExtents.end(), [](std::uint32_t v) { return v > kMaxFrameExtent; }))
            frameExtents.clear();
        // Stored under info.id, so this has to come before `info` is moved into the list.
        extents[info.id] = std::move(frameExtents);
        out.push_back(std::move(info));
    }

    std::vector<xcb_window_t> listed;
    for (const WindowInfo& w : out)
        listed.push_back(w.id);
    const auto top = topLevelsOf(c, root, listed);
    // A frame is measured only when the extents are unusable and the client really sits inside
    // another window.
    std::unordered_map<xcb_window_t, xcb_get_geometry_cookie_t> frameCookies;
    for (const WindowInfo& w : out)
        if (extents[w.id].size() != 4 && top.at(w.id) != w.id)
            frameCookies[w.id] = xcb_get_geometry(c, top.at(w.id));

    // The server's own stacking of the root's children, front-most first.
    std::unordered_map<xcb_window_t, int> stackIndex;
    // Children A, B, C from bottom to top get the indexes C = 0, B = 1, A = 2.
    for (int i = rootChildCount - 1, index = 0; i >= 0; --i, ++index)
        stackIndex[rootChildren[i]] = index;

    for (WindowInfo& w : out) {
        const QRect client = clientRects[w.id];
        const std::vector<std::uint32_t>& ext = extents[w.id]; // left, right, top, bottom
        if (ext.size() == 4) {
            // A client at (100, 130) of 800 × 600 with extents 1, 1, 30, 1 gives a frame at (99,
            // 100) of 802 × 631.
            w.frame = client.adjusted(-int(ext[0]), -int(ext[2]), int(ext[1]), int(ext[3]));
        } else if (auto it = frameCookies.find(w.id); it != frameCookies.end()) {
            auto g = reply(xcb_get_geometry_reply, c, it->second);
            // X reports the size without the border but the position of its outer corner, so the
            // border is added twice to each side length and not to x or y. A frame that has
            // vanished falls back to the client's rectangle.
            w.frame = g ? QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width) : client;
        } else {
            w.frame = client;
        }
        // A top-level that was not among the root's children when the tree was read finds no entry
        // and keeps the default index.
        if (auto it = stackIndex.find(top.at(w.id)); it != stackIndex.end())
            w.stackIndex = it->second;
    }

    // Replies lost with the connection look like windows that went away. Without this check a
    // broken connection would pass for a short or empty list.
    if (auto alive = conn.checkAlive(QStringLiteral("listing the windows")); !alive)
        return fail(alive.error());
    // The stacking list runs bottom to top.
    std::reverse(out.begin(), out.end());
    // When only _NET_CLIENT_LIST was available, which runs from the oldest window to the newest,
    // the reversed order is newest first and not true stacking; stackIndex still carries the
    // server's order.
    return out;
}

} // namespace vesk::x11
