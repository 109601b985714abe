/*
 * Reads and requests window manager state for single windows through EWMH properties and messages.
 * Changes go as client messages to the root, where the window manager picks them up; reads fetch
 * the property and wait for the reply. The requests return without waiting for the window manager
 * to act.
 */
#include "platform/x11/X11WindowDesktop.h"

#include "platform/x11/XcbConnection.h"

#include <algorithm>

namespace vesk::x11 {
namespace {

constexpr std::uint32_t kFromApplication = 1;
constexpr std::uint32_t kStateAdd = 1;

// Fills in the fields common to all messages; the caller sets window, type and data, and flushes
// afterwards.
void sendToRoot(XcbConnection& conn, xcb_client_message_event_t& message) {
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    xcb_send_event(conn.get(), 0, conn.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

} // namespace

void joinAllDesktops(XcbConnection& conn, std::uint32_t window) {
    const xcb_ewmh_connection_t& e = conn.ewmh();
    // Both ways are needed: a window manager reads the property when it starts managing a window,
    // while a window it already manages is moved by the message.
    xcb_change_property(conn.get(), XCB_PROP_MODE_REPLACE, window, e._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 32, 1,
                        &kAllDesktops);
    xcb_client_message_event_t message{};
    message.window = window;
    message.type = e._NET_WM_DESKTOP;
    message.data.data32[0] = kAllDesktops;
    message.data.data32[1] = kFromApplication;
    sendToRoot(conn, message);
    xcb_flush(conn.get());
}

bool hasStateAbove(XcbConnection& conn, std::uint32_t window) {
    const xcb_ewmh_connection_t& e = conn.ewmh();
    // Reads without deleting, up to 64 atoms, as a window can carry several states at once.
    auto r = reply(xcb_get_property_reply, conn.get(),
                   xcb_get_property(conn.get(), 0, window, e._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64));
    const std::vector<std::uint32_t> atoms = propertyValues32(r.get());
    return std::ranges::find(atoms, e._NET_WM_STATE_ABOVE) != atoms.end();
}

std::uint32_t activeWindow(XcbConnection& conn) {
    auto r = reply(xcb_get_property_reply, conn.get(),
                   xcb_get_property(conn.get(), 0, conn.root(), conn.ewmh()._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1));
    const std::vector<std::uint32_t> values = propertyValues32(r.get());
    // 0 is no valid window id and stands for no active window.
    return values.empty() ? 0 : values.front();
}

void requestStateAbove(XcbConnection& conn, std::uint32_t window) {
    const xcb_ewmh_connection_t& e = conn.ewmh();
    xcb_client_message_event_t message{};
    message.window = window;
    message.type = e._NET_WM_STATE;
    // data32[2] stays 0 because only one state is changed; the source indication therefore comes
    // at index 3. hasStateAbove() can tell later whether the request was granted.
    message.data.data32[0] = kStateAdd;
    message.data.data32[1] = e._NET_WM_STATE_ABOVE;
    message.data.data32[3] = kFromApplication;
    sendToRoot(conn, message);
    xcb_flush(conn.get());
}

} // namespace vesk::x11
