/*
 * Finds the windows of another client by walking the whole X tree from the root over a connection
 * of its own. withClass() is the base of the lookups: it flattens the tree with collect() and
 * keeps the viewable windows of one class, and trayIcon(), bigWindow(), titled() and menuShown()
 * sift that list by parent, size, title or the override-redirect flag. Nothing is cached, so a
 * window can vanish between two requests; a missing reply then reads as an empty or negative
 * answer.
 */
#include "support/XWindowTree.h"

#include <QList>

#include <cstdlib>

namespace vesk::test {

XWindowTree::XWindowTree() {
    int screen = 0;
    m_conn = xcb_connect(nullptr, &screen);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    // The iterator starts at screen 0 and xcb_connect has stored the display's preferred screen:
    // for ":0.1" that is 1, so one step is made.
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
}

XWindowTree::~XWindowTree() { xcb_disconnect(m_conn); }

// Depth first, a parent before its descendants, so callers that take the first match get the outer
// window. `parent` itself is not added.
void XWindowTree::collect(xcb_window_t parent, std::vector<xcb_window_t>& out) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, parent), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        out.push_back(children[i]);
        collect(children[i], out);
    }
    // `children` points into the reply, which must therefore outlive the loop and its recursion.
    free(tree);
}

std::vector<xcb_window_t> XWindowTree::withClass(const QByteArray& wmClass) {
    std::vector<xcb_window_t> all;
    collect(m_root, all);
    std::vector<xcb_window_t> found;
    for (xcb_window_t window : all) {
        // WM_CLASS is "instance\0class", read by hand: the class need not end in a NUL
        // (the icccm helper reads past such a property).
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        if (!property)
            continue;
        const QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                               xcb_get_property_value_length(property));
        free(property);
        // "app\0App\0" splits into "app", "App" and "", and without the last NUL into the first
        // two; a window with no WM_CLASS gives fewer than two parts.
        const QList<QByteArray> parts = value.split('\0');
        const bool matches = parts.size() >= 2 && parts[1] == wmClass;
        if (!matches)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            found.push_back(window);
        free(attributes);
    }
    return found;
}

QRect XWindowTree::rootGeometry(xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr);
    // xcb_get_geometry gives a position relative to the parent, so the window's own origin is
    // translated instead: a child at 4,24 in a frame at 100,50 lies at 104,74.
    xcb_translate_coordinates_reply_t* at =
        xcb_translate_coordinates_reply(m_conn, xcb_translate_coordinates(m_conn, window, m_root, 0, 0), nullptr);
    QRect rect;
    if (geometry && at)
        rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(at);
    return rect;
}

bool XWindowTree::isOverrideRedirect(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, window), nullptr);
    const bool result = attributes && attributes->override_redirect;
    free(attributes);
    return result;
}

std::optional<QRect> XWindowTree::trayIcon(const QByteArray& wmClass) {
    for (xcb_window_t window : withClass(wmClass)) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, window), nullptr);
        const bool embedded = tree && tree->parent != m_root;
        free(tree);
        const QRect rect = rootGeometry(window);
        // A reparenting window manager also puts main windows below a non-root parent, so the size
        // limit (64 still passes) has to tell the icon apart.
        if (embedded && !rect.isEmpty() && rect.width() <= 64 && rect.height() <= 64)
            return rect;
    }
    return std::nullopt;
}

std::optional<QRect> XWindowTree::bigWindow(const QByteArray& wmClass, QSize minimum) {
    for (xcb_window_t window : withClass(wmClass)) {
        const QRect rect = rootGeometry(window);
        if (rect.width() >= minimum.width() && rect.height() >= minimum.height() && !isOverrideRedirect(window))
            return rect;
    }
    return std::nullopt;
}

std::vector<QRect> XWindowTree::titled(const QByteArray& wmClass, const QString& title) {
    // sizeof counts the closing NUL, which is no part of an atom's name: 13 - 1 = 12 bytes.
    static constexpr char kName[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, sizeof(kName) - 1, kName), nullptr);
    const xcb_atom_t netName = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(atom);
    std::vector<QRect> found;
    for (xcb_window_t window : withClass(wmClass)) {
        if (isOverrideRedirect(window))
            continue;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, window, netName, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        if (!property)
            continue;
        const QString name = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property)),
                                               xcb_get_property_value_length(property));
        free(property);
        // Qt adds the application's name to a title on X11 ("Settings — Vesk").
        if (name == title || name.startsWith(title + QStringLiteral(" \u2014 ")))
            found.push_back(rootGeometry(window));
    }
    return found;
}

bool XWindowTree::menuShown(const QByteArray& wmClass) {
    for (xcb_window_t window : withClass(wmClass)) {
        // The height must exceed 40 pixels, so lower popups of the same class do not count as a
        // menu.
        if (isOverrideRedirect(window) && rootGeometry(window).height() > 40)
            return true;
    }
    return false;
}

} // namespace vesk::test
