#pragma once

#include "platform/ScreenSource.h"

namespace vesk::x11 {

class XcbConnection;

// The managed client windows, front to back, from the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING, else _NET_CLIENT_LIST). Without an EWMH window manager the
// mapped children of the root window stand in for the clients. Requests for all windows
// are sent before the first reply is read, so the list costs a handful of round trips
// whatever the number of windows.
Result<std::vector<WindowInfo>> queryWindows(XcbConnection& conn);

} // namespace vesk::x11
