#include "platform/x11/X11RootPropertyWatcher.h"

#include "platform/x11/XcbConnection.h"

#include <QRect>
#include <QSocketNotifier>

namespace vesk::x11 {

Result<std::unique_ptr<X11RootPropertyWatcher>> X11RootPropertyWatcher::open(const QByteArray& propertyName,
                                                                             const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    xcb_connection_t* c = (*conn)->get();
    XcbError error;
    auto atom = reply(xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, std::uint16_t(propertyName.size()), propertyName.constData()),
                      &error);
    if (!atom)
        return fail(error ? XcbConnection::toError(*error, QStringLiteral("InternAtom"))
                          : Error(QStringLiteral("vesk.x11"), 0, QStringLiteral("InternAtom got no reply")));
    std::unique_ptr<X11RootPropertyWatcher> watcher(new X11RootPropertyWatcher(std::move(*conn), atom->atom));
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (auto selected = watcher->m_conn->check(
            xcb_change_window_attributes_checked(c, watcher->m_conn->root(), XCB_CW_EVENT_MASK, &mask),
            QStringLiteral("ChangeWindowAttributes(root)"));
        !selected)
        return fail(selected.error());
    watcher->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(watcher->m_notifier.get(), &QSocketNotifier::activated, watcher.get(), &X11RootPropertyWatcher::readEvents);
    return watcher;
}

X11RootPropertyWatcher::X11RootPropertyWatcher(std::shared_ptr<XcbConnection> conn, std::uint32_t atom)
    : m_conn(std::move(conn)), m_atom(atom) {}

X11RootPropertyWatcher::~X11RootPropertyWatcher() = default;

void X11RootPropertyWatcher::readEvents() {
    bool changedNow = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn->get())) {
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_atom)
            changedNow = true;
        std::free(event);
    }
    if (changedNow)
        emit changed();
}

std::optional<QRect> viewableTopLevelRect(XcbConnection& conn, std::uint32_t window) {
    xcb_connection_t* c = conn.get();
    auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    // Up to the child of the root: the window manager's frame, or the window itself.
    std::uint32_t topLevel = window;
    for (int depth = 0; depth < 16; ++depth) {
        auto tree = reply(xcb_query_tree_reply, c, xcb_query_tree(c, topLevel));
        if (!tree)
            return std::nullopt;
        if (tree->parent == conn.root() || tree->parent == XCB_WINDOW_NONE)
            break;
        topLevel = tree->parent;
    }
    auto geometry = reply(xcb_get_geometry_reply, c, xcb_get_geometry(c, topLevel));
    if (!geometry)
        return std::nullopt;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                 geometry->height + 2 * geometry->border_width);
}

} // namespace vesk::x11
