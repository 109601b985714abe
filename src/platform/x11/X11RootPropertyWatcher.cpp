/*
 * Turns property events on the root window into a Qt signal, and works out which part of the root
 * a window covers. For the signal, open() interns the property's name, selects property events on
 * the root and connects a socket notifier to readEvents(). The two free functions don't use the
 * watcher: they question the server over the caller's connection and wait for each reply, and the
 * second starts from the rectangle the first one finds.
 */
#include "platform/x11/X11RootPropertyWatcher.h"

#include "platform/x11/XcbConnection.h"

#include <QRect>
#include <QSocketNotifier>

#include <xcb/shape.h>

namespace vesk::x11 {

Result<std::unique_ptr<X11RootPropertyWatcher>> X11RootPropertyWatcher::open(const QByteArray& propertyName,
                                                                             const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    xcb_connection_t* c = (*conn)->get();
    XcbError error;
    // The 0 is only_if_exists: the server creates the atom when nobody has interned the name yet,
    // so a property can be watched before it is first set.
    auto atom = reply(xcb_intern_atom_reply, c, xcb_intern_atom(c, 0, std::uint16_t(propertyName.size()), propertyName.constData()),
                      &error);
    if (!atom)
        return fail(error ? XcbConnection::toError(*error, QStringLiteral("InternAtom"))
                          : Error(QStringLiteral("vesk.x11"), 0, QStringLiteral("InternAtom got no reply")));
    std::unique_ptr<X11RootPropertyWatcher> watcher(new X11RootPropertyWatcher(std::move(*conn), atom->atom));
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // An event mask belongs to the client that sets it, so this leaves other clients' selections
    // on the root alone. The checked request lets a refusal come back as the error of open().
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

// Empties the queue before signalling, so a burst collapses: three changes of the property waiting
// together give one changed().
void X11RootPropertyWatcher::readEvents() {
    bool changedNow = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn->get())) {
        // The top bit of response_type marks events sent with SendEvent; masking it off lets those
        // match as well.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_atom)
            changedNow = true;
        // xcb hands over each event as malloc'ed memory that the caller has to free, including
        // those of no interest here.
        std::free(event);
    }
    if (changedNow)
        emit changed();
}

std::optional<QRect> viewableTopLevelRect(XcbConnection& conn, std::uint32_t window) {
    xcb_connection_t* c = conn.get();
    auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window));
    // Viewable means that the window and all its ancestors are mapped, so a mapped client inside
    // an unmapped frame gives nothing too.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    // Up to the child of the root: the window manager's frame, or the window itself.
    std::uint32_t topLevel = window;
    // A direct child of the root stops on the first pass and stands for itself; the root has no
    // parent, which the second test catches. The bound limits the walk to 16 queries, each a round
    // trip.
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
    // X reports the size without the border but the position of the border's outer corner: a width
    // of 100 with a border of 2 covers 104 pixels.
    return QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                 geometry->height + 2 * geometry->border_width);
}

std::optional<std::vector<QRect>> viewableTopLevelRects(XcbConnection& conn, std::uint32_t window) {
    const std::optional<QRect> rect = viewableTopLevelRect(conn, window);
    if (!rect)
        return std::nullopt;
    xcb_connection_t* c = conn.get();
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    auto tree = reply(xcb_query_tree_reply, c, xcb_query_tree(c, window));
    // A window the window manager framed covers its frame's rectangle.
    if (!shape || !shape->present || !tree || tree->parent != conn.root())
        return std::vector<QRect>{*rect};
    auto extents = reply(xcb_shape_query_extents_reply, c, xcb_shape_query_extents(c, window));
    // Without a bounding shape the plain rectangle is already exact; the failed queries around
    // this fall back to it as well.
    if (!extents || !extents->bounding_shaped)
        return std::vector<QRect>{*rect};
    auto geometry = reply(xcb_get_geometry_reply, c, xcb_get_geometry(c, window));
    auto rectangles = reply(xcb_shape_get_rectangles_reply, c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING));
    if (!geometry || !rectangles)
        return std::vector<QRect>{*rect};
    // Shape rectangles count from the window's origin, inside its border.
    const QPoint origin(geometry->x + geometry->border_width, geometry->y + geometry->border_width);
    std::vector<QRect> out;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rectangles.get());
    const int count = xcb_shape_get_rectangles_rectangles_length(rectangles.get());
    // With the origin at (102, 52), a shape rectangle at (5, 0) lands at (107, 52). A shape may
    // reach past its window, where nothing is drawn, hence the intersection. A shape with no
    // rectangles gives an empty list, which differs from nullopt: viewable, but covering nothing.
    for (int i = 0; i < count; ++i)
        out.push_back(QRect(origin.x() + r[i].x, origin.y() + r[i].y, r[i].width, r[i].height) & *rect);
    return out;
}

} // namespace vesk::x11
