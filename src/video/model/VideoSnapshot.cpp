/*
 * Decides whether two snapshots hold the same state: one chain of field comparisons that stops at
 * the first difference, with the crop rectangle handed to a helper because Qt's own comparison of
 * it is tolerant.
 */
#include "video/model/VideoSnapshot.h"

#include "video/RecordFields.h"

namespace vesk {
namespace {

// QRectF's == is fuzzy, and comparing the optionals directly would use it, so a tiny crop change
// would pass as no change.
bool sameCrop(const std::optional<QRectF>& a, const std::optional<QRectF>& b) {
    if (a.has_value() != b.has_value())
        return false;
    // Both are set or both empty here; two empty crops are equal, and the short circuit keeps an
    // empty optional from being dereferenced.
    return !a || RecordFields::exactlyEqual(*a, *b);
}

} // namespace

// Written out by hand for the crop's sake, so a field added to the struct must be added here too,
// or snapshots differing only in it compare equal.
bool VideoSnapshot::operator==(const VideoSnapshot& o) const {
    return trimRegions == o.trimRegions && speedRegions == o.speedRegions &&
           annotationRegions == o.annotationRegions && recordingSegments == o.recordingSegments &&
           chapterSegments == o.chapterSegments && showChapterProgressBar == o.showChapterProgressBar &&
           systemAudioTrackEnabled == o.systemAudioTrackEnabled && systemAudioMuteRegions == o.systemAudioMuteRegions &&
           micTrackEnabled == o.micTrackEnabled && micMuteRegions == o.micMuteRegions &&
           webcamHiddenRegions == o.webcamHiddenRegions && showBackground == o.showBackground &&
           backgroundColorRGBA == o.backgroundColorRGBA && backgroundPadding == o.backgroundPadding &&
           backgroundCornerRadius == o.backgroundCornerRadius && showShadow == o.showShadow &&
           shadowIntensity == o.shadowIntensity && canvasAspectRatio == o.canvasAspectRatio &&
           wallpaperGradient == o.wallpaperGradient && sameCrop(cropRect, o.cropRect) &&
           cropAspectLocked == o.cropAspectLocked && motionBlurAmount == o.motionBlurAmount &&
           exportFps == o.exportFps && exportResolutionHeight == o.exportResolutionHeight &&
           webcamLayout == o.webcamLayout && showCursorTrail == o.showCursorTrail &&
           cursorTrailWindowSec == o.cursorTrailWindowSec && cursorTrailWidth == o.cursorTrailWidth &&
           cursorTrailColorRGBA == o.cursorTrailColorRGBA && showClickRipple == o.showClickRipple &&
           clickRippleDurationSec == o.clickRippleDurationSec && clickRippleRadiusPx == o.clickRippleRadiusPx &&
           clickRippleColorRGBA == o.clickRippleColorRGBA;
}

} // namespace vesk
