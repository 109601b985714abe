#include "platform/x11/X11WindowThumbnails.h"

#include "platform/x11/X11Grabber.h"
#include "platform/x11/X11WindowIcons.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/composite.h>

namespace vesk::x11 {

Result<std::unique_ptr<X11WindowThumbnails>> X11WindowThumbnails::open(const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    return std::unique_ptr<X11WindowThumbnails>(new X11WindowThumbnails(std::move(*conn)));
}

X11WindowThumbnails::X11WindowThumbnails(std::shared_ptr<XcbConnection> conn)
    : m_conn(std::move(conn)), m_grabber(std::make_unique<X11Grabber>(m_conn)) {
    if (auto layout = rootPixelLayout(*m_conn))
        m_layout = *layout;
    xcb_connection_t* c = m_conn->get();
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
    if (!ext || !ext->present)
        return;
    // NameWindowPixmap needs version 0.2; the server only speaks what we announce.
    auto version = reply(xcb_composite_query_version_reply, c, xcb_composite_query_version(c, 0, 4));
    if (!version || (version->major_version == 0 && version->minor_version < 2))
        return;
    m_redirected = m_conn->check(xcb_composite_redirect_subwindows_checked(c, m_conn->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC),
                                 QStringLiteral("CompositeRedirectSubwindows"))
                       .has_value();
}

X11WindowThumbnails::~X11WindowThumbnails() {
    if (m_redirected) {
        xcb_connection_t* c = m_conn->get();
        xcb_composite_unredirect_subwindows(c, m_conn->root(), XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        // A round trip, so the server has ended the redirection when we return: the
        // connection itself may live on a little in a thumbnail task still finishing.
        reply(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
    }
}

Result<QImage> X11WindowThumbnails::readWindow(std::uint32_t frame) {
    xcb_connection_t* c = m_conn->get();
    XcbError err;
    auto geometry = reply(xcb_get_geometry_reply, c, xcb_get_geometry(c, frame), &err);
    if (!geometry)
        return fail(err ? XcbConnection::toError(*err, QStringLiteral("GetGeometry"))
                        : ScreenSourceError::protocol(QStringLiteral("GetGeometry: no reply")));
    if (geometry->width == 0 || geometry->height == 0)
        return fail(ScreenSourceError::badImage(QStringLiteral("window has no area")));
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // BadMatch when the window is not mapped (and so has no contents), BadWindow when it
    // has gone since the list was read.
    if (auto named = m_conn->check(xcb_composite_name_window_pixmap_checked(c, frame, pixmap),
                                   QStringLiteral("CompositeNameWindowPixmap"));
        !named)
        return fail(named.error());
    auto image = reply(xcb_get_image_reply, c,
                       xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0, geometry->width, geometry->height, ~0u),
                       &err);
    xcb_free_pixmap(c, pixmap);
    if (!image)
        return fail(err ? XcbConnection::toError(*err, QStringLiteral("GetImage"))
                        : ScreenSourceError::protocol(QStringLiteral("GetImage: no reply")));
    const int length = xcb_get_image_data_length(image.get());
    const int stride = length / geometry->height;
    // A window of a 32-bit visual lays out its colour bits as the root's do; its alpha
    // byte is ignored, as the thumbnail shows the window on an opaque tile.
    PixelLayout layout = m_layout;
    layout.depth = geometry->depth;
    return convertToRgb32(xcb_get_image_data(image.get()), geometry->width, geometry->height, stride, layout);
}

Result<QImage> X11WindowThumbnails::windowThumbnail(std::uint32_t window, QSize size) {
    if (!m_redirected)
        return fail(ScreenSourceError::unsupported(QStringLiteral("the X server offers no Composite redirection")));
    // The window manager's frame holds the client and its decorations, as the user sees it.
    xcb_connection_t* c = m_conn->get();
    // A minimised window, or one on another desktop, may keep a stale picture in the
    // server while it is not shown; only a window the user can see now counts.
    XcbError err;
    auto attributes = reply(xcb_get_window_attributes_reply, c, xcb_get_window_attributes(c, window), &err);
    if (!attributes)
        return fail(err ? XcbConnection::toError(*err, QStringLiteral("GetWindowAttributes"))
                        : ScreenSourceError::protocol(QStringLiteral("GetWindowAttributes: no reply")));
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return fail(ScreenSourceError::unsupported(QStringLiteral("the window is not shown")));
    const auto tops = topLevelsOf(c, m_conn->root(), {window});
    const auto it = tops.find(window);
    auto pixels = readWindow(it != tops.end() ? it->second : window);
    if (!pixels)
        return fail(pixels.error());
    return pixels->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage X11WindowThumbnails::windowIcon(std::uint32_t window, int preferredSide) {
    return X11WindowIcons::read(*m_conn, window, preferredSide);
}

Result<QImage> X11WindowThumbnails::displayThumbnail(const QRect& area, QSize size) {
    auto pixels = m_grabber->grab(area);
    if (!pixels)
        return fail(pixels.error());
    return pixels->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace vesk::x11
