#pragma once

#include "foundation/Error.h"

#include <cstdint>

namespace vesk::x11 {

// Asks the window manager to activate a top-level client window (_NET_ACTIVE_WINDOW,
// sent as a pager would): it un-minimises the window, raises and focuses it and, in most
// window managers, switches to its desktop. Whether it did is for the caller to check.
// Fails when no X server answers or the window does not exist.
Result<void> requestWindowActivation(std::uint32_t window);

} // namespace vesk::x11
