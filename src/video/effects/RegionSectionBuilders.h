#pragma once

namespace vesk {

// Installs the builders of the Chapter, Cursor Trail, Click Ripple, Trim Regions and
// Speed Regions sections of the video effects panel. Call once at start-up.
void installRegionSectionBuilders();

} // namespace vesk
