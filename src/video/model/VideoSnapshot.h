#pragma once

#include "documents/PayloadBase.h"
#include "layers/CodableColor.h"
#include "video/AnnotationRegion.h"
#include "video/TimeRangeRecords.h"
#include "video/WebcamLayout.h"

#include <QRectF>

#include <optional>
#include <vector>

namespace vesk {

// The whole editable state of a video project as one value: the unit of undo and redo,
// and the fingerprint of the unsaved-changes test. Colours are stored as their sRGB
// components, the wallpaper gradient in its stored form, so a snapshot compares exactly
// what a project file would hold.
struct VideoSnapshot {
    std::vector<TrimRegion> trimRegions;
    std::vector<SpeedRegion> speedRegions;
    std::vector<AnnotationRegion> annotationRegions;
    std::vector<RecordingSegment> recordingSegments;
    std::vector<ChapterSegment> chapterSegments;
    bool showChapterProgressBar = true;
    bool systemAudioTrackEnabled = true;
    std::vector<TrackDisabledRegion> systemAudioMuteRegions;
    bool micTrackEnabled = true;
    std::vector<TrackDisabledRegion> micMuteRegions;
    std::vector<TrackDisabledRegion> webcamHiddenRegions;
    bool showBackground = false;
    // [red, green, blue, alpha]; a list of another length restores as black.
    std::vector<double> backgroundColorRGBA{0, 0, 0, 1};
    double backgroundPadding = 0;
    double backgroundCornerRadius = 0;
    bool showShadow = false;
    double shadowIntensity = 0.5;
    std::optional<double> canvasAspectRatio;
    std::optional<GradientFillPayload> wallpaperGradient;
    std::optional<QRectF> cropRect;
    bool cropAspectLocked = false;
    double motionBlurAmount = 0;
    std::optional<int> exportFps;
    std::optional<int> exportResolutionHeight;
    std::optional<WebcamLayout> webcamLayout;
    bool showCursorTrail = false;
    double cursorTrailWindowSec = 0.5;
    double cursorTrailWidth = 10;
    CodableColor cursorTrailColorRGBA{1.0, 0.9, 0.3, 0.9};
    bool showClickRipple = false;
    double clickRippleDurationSec = 0.6;
    double clickRippleRadiusPx = 40;
    CodableColor clickRippleColorRGBA{1.0, 0.3, 0.3, 0.85};

    // Field by field in declaration order, with no tolerance: lists element by element
    // in order, numbers with == (so a snapshot holding NaN is unequal even to itself),
    // the crop rectangle exactly.
    bool operator==(const VideoSnapshot& other) const;
};

} // namespace vesk
