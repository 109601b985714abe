#pragma once

#include "platform/ScreenSource.h"

#include <xcb/xcb.h>

#include <unordered_map>
#include <vector>

namespace vesk::x11 {

class XcbConnection;

// The managed client windows, front to back, from the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST). Without an EWMH window manager the
// mapped children of the root window stand in for the clients. Requests for all windows
// are sent before the first reply is read, so the list costs a handful of round trips
// whatever the number of windows.
Result<std::vector<WindowInfo>> queryWindows(XcbConnection& conn);

// The child of the root window that holds each of `windows`: the window manager's frame
// of a reparented client, the window itself when it is a child of the root. Found one
// tree level at a time, with the requests of a level in flight together.
std::unordered_map<xcb_window_t, xcb_window_t> topLevelsOf(xcb_connection_t* c, xcb_window_t root,
                                                            const std::vector<xcb_window_t>& windows);

} // namespace vesk::x11
