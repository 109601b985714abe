#pragma once

#include "layers/CodableColor.h"
#include "video/TimeRangeRecords.h"

#include <QString>

namespace vesk {

class VideoEditorVM;

// What the Cursor Trail, Click Ripple, Trim Regions and Speed Regions sections decide,
// without widgets: the slider rows' ranges and value texts, the colour rows' reads, picks
// and resets, and the region rows' texts. Effect edits write the model's properties (no
// undo step of their own; the properties belong to the undo snapshot) and re-arm the
// autosave.
namespace EffectRows {

struct SliderSpec {
    const char* title;
    double minimum;
    double maximum;
};

inline constexpr SliderSpec kTrailFade{"Fade", 0.2, 2.0};
inline constexpr SliderSpec kTrailWidth{"Width", 4, 30};
inline constexpr SliderSpec kRippleDuration{"Duration", 0.15, 2.5};
inline constexpr SliderSpec kRippleRadius{"Radius", 8, 200};

// "0.5s", "12" (cut toward zero), "0.60s", "40".
QString fadeText(double seconds);
QString widthText(double width);
QString durationText(double seconds);
QString radiusText(double radius);

inline constexpr CodableColor kTrailColorDefault{1.0, 0.9, 0.3, 0.9};
inline constexpr CodableColor kRippleColorDefault{1.0, 0.3, 0.3, 0.85};

// The colour a row shows: the stored colour clamped into 0…1.
CodableColor trailColor(const VideoEditorVM& vm);
CodableColor rippleColor(const VideoEditorVM& vm);
// A pick changes red, green and blue only: the stored alpha stays.
void pickTrailColor(VideoEditorVM& vm, const CodableColor& picked);
void pickRippleColor(VideoEditorVM& vm, const CodableColor& picked);
void resetTrailColor(VideoEditorVM& vm);
void resetRippleColor(VideoEditorVM& vm);

// "0:05 – 1:12" and "0:05 – 0:12 · 1.5x".
QString trimRowText(const TrimRegion& region);
QString speedRowText(const SpeedRegion& region);
// The range part of a speed row, with the separator before the speed: "0:05 – 0:12 ·".
QString speedRowRange(const SpeedRegion& region);
// A speed as the timeline labels it, without the "x": its shortest decimal form with at
// least one digit after the point (2.0, 1.25).
QString speedText(double speed);

} // namespace EffectRows
} // namespace vesk
