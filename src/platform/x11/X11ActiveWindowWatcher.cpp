#include "platform/x11/X11ActiveWindowWatcher.h"

#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <xcb/xcb_icccm.h>

namespace vesk::x11 {
namespace {

QString classOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    xcb_icccm_get_wm_class_reply_t wmClass{};
    if (!xcb_icccm_get_wm_class_reply(c, cookie, &wmClass, nullptr))
        return {};
    QString out = wmClass.class_name ? QString::fromLocal8Bit(wmClass.class_name) : QString();
    xcb_icccm_get_wm_class_reply_wipe(&wmClass);
    return out;
}

} // namespace

Result<std::unique_ptr<X11ActiveWindowWatcher>> X11ActiveWindowWatcher::open(const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    std::unique_ptr<X11ActiveWindowWatcher> watcher(new X11ActiveWindowWatcher(std::move(*conn)));
    xcb_connection_t* c = watcher->m_conn->get();
    // Property changes of the root window reach this connection alone; other clients'
    // selections on the root are their own.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    if (auto selected = watcher->m_conn->check(
            xcb_change_window_attributes_checked(c, watcher->m_conn->root(), XCB_CW_EVENT_MASK, &mask),
            QStringLiteral("ChangeWindowAttributes(root)"));
        !selected)
        return fail(selected.error());
    watcher->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(watcher->m_notifier.get(), &QSocketNotifier::activated, watcher.get(), &X11ActiveWindowWatcher::readEvents);
    watcher->refresh();
    return watcher;
}

X11ActiveWindowWatcher::X11ActiveWindowWatcher(std::shared_ptr<XcbConnection> conn) : m_conn(std::move(conn)) {
    m_activeAtom = m_conn->ewmh()._NET_ACTIVE_WINDOW;
}

X11ActiveWindowWatcher::~X11ActiveWindowWatcher() = default;

void X11ActiveWindowWatcher::readEvents() {
    xcb_connection_t* c = m_conn->get();
    // The replies that refresh() waits for may bring further events into xcb's queue
    // without the socket becoming readable again, so the queue is read until it stays
    // empty across a refresh.
    bool changed = true;
    bool fromSocket = true;
    while (changed) {
        changed = false;
        while (xcb_generic_event_t* event = fromSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
            if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY)
                changed = changed || reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == m_activeAtom;
            std::free(event);
        }
        fromSocket = false;
        if (changed)
            refresh();
    }
    if (xcb_connection_has_error(c))
        m_notifier->setEnabled(false);
}

void X11ActiveWindowWatcher::refresh() {
    xcb_connection_t* c = m_conn->get();
    auto active = reply(xcb_get_property_reply, c,
                        xcb_get_property(c, 0, m_conn->root(), m_activeAtom, XCB_ATOM_WINDOW, 0, 1));
    const std::vector<std::uint32_t> ids = propertyValues32(active.get());
    if (ids.empty() || ids.front() == XCB_NONE) {
        m_current.reset();
        return;
    }
    const xcb_window_t id = ids.front();
    auto classCookie = xcb_icccm_get_wm_class(c, id);
    auto pidCookie = xcb_get_property(c, 0, id, m_conn->ewmh()._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1);
    ActiveWindow window;
    window.id = id;
    window.appClass = classOf(c, classCookie);
    auto pid = reply(xcb_get_property_reply, c, pidCookie);
    if (const std::vector<std::uint32_t> pids = propertyValues32(pid.get()); !pids.empty())
        window.pid = pids.front();
    // The server hands the id of a closed window to new ones, and the changes between
    // (none active, then the new window) may be read together: the same id of another
    // application, or of another process, is a new activation all the same.
    if (m_current && *m_current == window)
        return;
    m_current = window;
    emit activated(window);
}

} // namespace vesk::x11

#include "moc_X11ActiveWindowWatcher.cpp"
