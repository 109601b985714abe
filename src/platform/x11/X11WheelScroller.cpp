#include "platform/x11/X11WheelScroller.h"

#include "platform/x11/X11ActiveWindowWatcher.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"

#include <xcb/xtest.h>

namespace vesk::x11 {
namespace {

// Button 5 is the wheel turned towards the user: the page moves towards its end.
constexpr std::uint8_t kWheelTowardsEnd = 5;

} // namespace

Result<std::unique_ptr<X11WheelScroller>> X11WheelScroller::open(const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    auto watcher = X11ActiveWindowWatcher::open(displayName);
    if (!watcher)
        return fail(watcher.error());
    std::unique_ptr<X11WheelScroller> scroller(new X11WheelScroller(*conn, std::move(*watcher)));
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data((*conn)->get(), &xcb_test_id);
    scroller->m_xtest = xtest && xtest->present;
    return scroller;
}

X11WheelScroller::X11WheelScroller(std::shared_ptr<XcbConnection> conn, std::unique_ptr<X11ActiveWindowWatcher> watcher)
    : m_conn(std::move(conn)), m_watcher(std::move(watcher)) {}

X11WheelScroller::~X11WheelScroller() = default;

bool X11WheelScroller::isPermitted() { return m_xtest && !xcb_connection_has_error(m_conn->get()); }

bool X11WheelScroller::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    const xcb_void_cookie_t cookie = xcb_test_fake_input_checked(m_conn->get(), type, detail, XCB_CURRENT_TIME,
                                                                 type == XCB_MOTION_NOTIFY ? m_conn->root() : XCB_NONE,
                                                                 std::int16_t(x), std::int16_t(y), 0);
    return m_conn->check(cookie, QStringLiteral("XTestFakeInput")).has_value();
}

bool X11WheelScroller::scrollAt(const QPoint& point, int clicks) {
    if (!isPermitted() || !fake(XCB_MOTION_NOTIFY, 0, point.x(), point.y()))
        return false;
    for (int i = 0; i < clicks; ++i)
        if (!fake(XCB_BUTTON_PRESS, kWheelTowardsEnd) || !fake(XCB_BUTTON_RELEASE, kWheelTowardsEnd))
            return false;
    return true;
}

std::optional<QPoint> X11WheelScroller::pointerPosition() {
    xcb_connection_t* c = m_conn->get();
    auto pointer = reply(xcb_query_pointer_reply, c, xcb_query_pointer(c, m_conn->root()));
    if (!pointer)
        return std::nullopt;
    return QPoint(pointer->root_x, pointer->root_y);
}

void X11WheelScroller::movePointer(const QPoint& point) {
    if (isPermitted())
        fake(XCB_MOTION_NOTIFY, 0, point.x(), point.y());
}

bool X11WheelScroller::isProcessActive(std::int64_t pid) {
    const auto& active = m_watcher->current();
    return active && active->pid == pid;
}

bool X11WheelScroller::activateProcessWindow(std::int64_t pid, const QPoint& point) {
    auto windows = queryWindows(*m_conn);
    if (!windows)
        return false;
    // The topmost normal window under the point: the one the user sees there. A window of
    // the process hidden behind another one is not what the wheel will reach.
    const WindowInfo* target = nullptr;
    for (const WindowInfo& w : *windows) {
        if (w.hidden || !w.viewable || !w.onCurrentDesktop || w.type != WindowType::normal || !w.frame.contains(point))
            continue;
        if (w.pid == pid)
            target = &w;
        break;
    }
    if (!target)
        return false;
    // Source indication 2 (a pager or a tool acting for the user): window managers honour it
    // where they would refuse an application's own request to come forward.
    xcb_ewmh_connection_t& ewmh = const_cast<xcb_ewmh_connection_t&>(m_conn->ewmh());
    const xcb_void_cookie_t cookie = xcb_ewmh_request_change_active_window(
        &ewmh, 0, target->id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    xcb_flush(m_conn->get());
    return !xcb_connection_has_error(m_conn->get()) && cookie.sequence != 0;
}

} // namespace vesk::x11
