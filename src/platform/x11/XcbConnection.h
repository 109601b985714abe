#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vesk::x11 {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Replies and errors of xcb are malloc'ed by the library and freed by the caller.
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;
using XcbError = std::unique_ptr<xcb_generic_error_t, FreeDeleter>;

// One connection of ours to the X server, with the EWMH atoms interned. It is separate
// from Qt's connection so that grabs and window-list reads can run on any thread: libxcb
// itself is thread-safe. Shared by the objects that keep server resources on it (a SHM
// segment outlives the grab that filled it while an image still points into it).
class XcbConnection {
public:
    // Connects to `displayName` (empty: $DISPLAY). Fails when no X server answers.
    static Result<std::shared_ptr<XcbConnection>> open(const QByteArray& displayName = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_conn; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    const xcb_ewmh_connection_t& ewmh() const { return m_ewmh; }

    // The error of a request, as an Error whose description names the request.
    static Error toError(const xcb_generic_error_t& error, const QString& request);
    // Fails when the connection has broken down (server gone, protocol error).
    Result<void> checkAlive(const QString& what) const;

    // Waits for the reply of a checked request; an X error becomes an Error.
    Result<void> check(xcb_void_cookie_t cookie, const QString& request);

private:
    XcbConnection(xcb_connection_t* conn, xcb_screen_t* screen);

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_ewmh_connection_t m_ewmh{};
    bool m_ewmhReady = false;
};

// Waits for a reply: `auto r = reply(xcb_get_geometry_reply, c, cookie, &err);`
template <typename R, typename Cookie>
XcbReply<R> reply(R* (*fn)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                  xcb_connection_t* c, Cookie cookie, XcbError* error = nullptr) {
    xcb_generic_error_t* raw = nullptr;
    XcbReply<R> r(fn(c, cookie, &raw));
    if (error)
        error->reset(raw);
    else
        std::free(raw);
    return r;
}

// The values of a 32-bit property (CARDINAL, ATOM, WINDOW); empty when the property is
// absent or has another format.
std::vector<std::uint32_t> propertyValues32(const xcb_get_property_reply_t* reply);
// The bytes of an 8-bit property (STRING, UTF8_STRING); empty when absent.
QByteArray propertyBytes(const xcb_get_property_reply_t* reply);

} // namespace vesk::x11
