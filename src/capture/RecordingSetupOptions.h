#pragma once

#include "capture/RecordingDeepLinkConfig.h"
#include "recording/values/RecordingPanelConfiguration.h"

#include <optional>

namespace vesk {

class Cfg;

// Where a recording's options come from when the panel opens (a link's options over the
// user's settings), how they are made safe for the engine, and how they are written back
// to the settings.
namespace RecordingSetupOptions {

inline constexpr double kMinWebcamScale = 0.1;
inline constexpr double kMaxWebcamScale = 0.4;
inline constexpr double kDefaultWebcamScale = 0.2;
inline constexpr int kDefaultFps = 15;

// Raised to 0.1, then lowered to 0.4. A value that is no number (a link can carry "nan"
// or "inf") would pass both comparisons untouched and reach the picture-in-picture
// geometry: it becomes the default.
double webcamScale(double scale);
// The rate when it is one of 5, 10, 15, 24, 30, 60; otherwise 15.
int fps(int fps);
// "hevc" exactly gives "hevc"; anything else "h264".
QString videoCodec(const QString& stored);
// "high" or "original" exactly; anything else "standard".
QString quality(const QString& stored);

// The panel's starting values: each link option that is present, else the normalised
// setting. Link values are kept as the link gave them (the engine's side checks them),
// except a scale that is no number. outputDimensions is left to the caller.
RecordingPanelConfiguration make(const Cfg& cfg, const std::optional<RecordingDeepLinkConfig>& link);
// The configuration as the engine gets it: scale and frame rate made valid.
RecordingPanelConfiguration forEngine(RecordingPanelConfiguration configuration);
// Writes every option but the cursor halo to the settings, scale and rate made valid
// and the texts as they are.
void persist(const RecordingPanelConfiguration& configuration, Cfg& cfg);

} // namespace RecordingSetupOptions
} // namespace vesk
