#pragma once

namespace vesk {

// Installs the builders of the panel's settings sections: Video, Background, Canvas,
// Effects, Tracks and Webcam. Called once at start-up, before the first panel is made.
void installSettingsSectionBuilders();

} // namespace vesk
