#pragma once

#include <cstdint>

namespace vesk::x11 {

class XcbConnection;

// The _NET_WM_DESKTOP value of a window shown on every desktop.
inline constexpr std::uint32_t kAllDesktops = 0xFFFFFFFFu;

// EWMH requests about one of our own top-level windows that Qt has no call for.

// Puts the window on every desktop: the _NET_WM_DESKTOP property for a window not yet
// mapped, and the client message that a window manager heeds for a mapped one. Both are
// sent, so it holds whether or not the window manager has taken the window on yet.
void joinAllDesktops(XcbConnection& conn, std::uint32_t window);

// Whether the window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE (the window manager keeps
// it above normal windows).
bool hasStateAbove(XcbConnection& conn, std::uint32_t window);

// The window the window manager calls active (_NET_ACTIVE_WINDOW); 0 for none.
std::uint32_t activeWindow(XcbConnection& conn);

// Asks the window manager to add _NET_WM_STATE_ABOVE to a mapped window.
void requestStateAbove(XcbConnection& conn, std::uint32_t window);

} // namespace vesk::x11
