#pragma once

#include "platform/ColorSampler.h"

#include <memory>

namespace vesk {

// The colour sampler that fits the session: the X11 screen picker on Qt's xcb platform,
// the desktop portal's picker everywhere else (Wayland, sandboxes).
std::unique_ptr<ColorSampler> makeScreenColorSampler();

} // namespace vesk
