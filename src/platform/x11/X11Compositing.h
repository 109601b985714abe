#pragma once

struct xcb_connection_t;

namespace vesk::x11 {

// Whether a compositing manager runs on the default screen of $DISPLAY: the
// "_NET_WM_CM_S<screen>" selection has an owner. Without one, windows cannot be
// translucent and must shape themselves.
bool compositingManagerRunning(xcb_connection_t* connection);

} // namespace vesk::x11
