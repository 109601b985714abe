#include "platform/x11/X11WindowActivation.h"

#include "platform/x11/XcbConnection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>

namespace vesk::x11 {
namespace {

// The source indication of a pager: window managers honour it without the focus-stealing
// checks they apply to applications.
constexpr std::uint32_t kSourcePager = 2;

} // namespace

Result<void> requestWindowActivation(std::uint32_t window) {
    auto conn = XcbConnection::open();
    if (!conn)
        return fail(conn.error());
    xcb_connection_t* c = (*conn)->get();
    // A window that is gone answers BadWindow here rather than being ignored by the
    // window manager without a word.
    const xcb_get_window_attributes_cookie_t cookie = xcb_get_window_attributes(c, window);
    xcb_generic_error_t* error = nullptr;
    if (auto* reply = xcb_get_window_attributes_reply(c, cookie, &error)) {
        std::free(reply);
    } else {
        const Error failure = error ? XcbConnection::toError(*error, QStringLiteral("GetWindowAttributes"))
                                    : Error(QStringLiteral("vesk.x11"), 0, QStringLiteral("GetWindowAttributes failed"));
        std::free(error);
        return fail(failure);
    }
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = window;
    ev.type = (*conn)->ewmh()._NET_ACTIVE_WINDOW;
    ev.data.data32[0] = kSourcePager;
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, (*conn)->root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    return {};
}

} // namespace vesk::x11
