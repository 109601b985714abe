#pragma once

#include "recording/values/QualityPreset.h"
#include "recording/values/RecordingState.h"
#include "recording/values/WebcamPosition.h"

#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

namespace vesk::panel {

// What the panel's controls mean, apart from the widgets, so that the rules can be read
// and checked on their own.

// The movie's bytes per minute at this size, frame rate and quality with the chosen audio:
// the engine's video bit rate plus 192 kbit/s per audio source, with 3 % for the
// container. Absent when the size has no area.
std::optional<std::int64_t> estimatedBytesPerMinute(QSize size, int fps, QualityPreset quality, bool systemAudio,
                                                    bool microphone);

// The provider's or configuration's size as whole pixels; absent for a missing,
// non-finite, zero or negative size.
std::optional<QSize> wholePixelSize(const std::optional<QSizeF>& size);
// "1920 × 1080", or "—" without a size.
QString resolutionText(const std::optional<QSize>& size);
// "Estimated size: ~72.4 MB per minute", or "Estimated size: unavailable".
QString estimateText(const std::optional<std::int64_t>& bytesPerMinute);

// "mm:ss" with as many minute digits as needed; a negative count shows "00:00".
QString elapsedText(int seconds);

// The popups' items to values. An index outside the list gives nothing, so no action is
// sent; the read-back then uses the fallbacks below.
std::optional<WebcamPosition> positionAt(int index);
std::optional<QString> qualityAt(int index);
std::optional<int> fpsAt(int index);
QString codecAt(int index); // "hevc" for the second item, "h264" for every other index
inline constexpr WebcamPosition kFallbackPosition = WebcamPosition::bottomRight;
QualityPreset qualityPresetAt(int index); // standard outside the list
// The item to select for a stored value; -1 selects nothing.
int positionIndex(WebcamPosition position);
int qualityIndex(const QString& quality);
int fpsIndex(int fps);
int codecIndex(const QString& codec);

// A device popup item's data as a device id: a string, else the default device.
std::optional<QString> deviceIdOf(const QVariant& itemData);

// A level from another program's audio, made safe for pixel maths: not finite is 0,
// then clamped to 0 … 1.
float safeLevel(float level);

// Which set-up controls a pending permission request holds back. Only the set-up face
// (idle) follows the requests; in any other state nothing changes (absent).
struct StartEnablement {
    bool startAndSource = true;
    bool microphoneControls = true;
    bool cameraControls = true;
    bool operator==(const StartEnablement&) const = default;
};
std::optional<StartEnablement> startEnablement(RecordingState state, bool microphonePending, bool cameraPending);

// The panel's window geometry, in y-down global pixels. The frame stays `margin` inside
// `available`; one larger than the room keeps its left and top edges on the margin.
QRect clampedToScreen(const QRect& frame, const QRect& available, int margin = 8);
// The frame after a change of face: the bottom edge stays; the mini bar keeps the right
// edge, the set-up face the horizontal centre.
QRect refittedFrame(const QRect& old, QSize newSize, bool keepRightEdge);

} // namespace vesk::panel
