// Deleting whatever the timeline selection names, and resetting every edit in one undo
// step.

#include "video/model/VideoEditorVM.h"

namespace vesk {

void VideoEditorVM::resetAllEdits() {
    // Taken before the first setter, so the snapshot holds the state from before the reset. The
    // one-argument track setters are called below because the versions with a recordUndo flag can
    // record a step of their own.
    pushUndo(makeSnapshot());
    setTrimRegions({});
    setSpeedRegions({});
    setAnnotationRegions({});
    setSystemAudioMuteRegions({});
    setMicMuteRegions({});
    setWebcamHiddenRegions({});
    setSystemAudioTrackEnabled(true); // each switch re-applies the mutes at the playhead
    setMicTrackEnabled(true);
    if (m_webcamPath) {
        // Only visibility is reset: an existing layout keeps its other settings, and the default
        // layout stands in when none was stored.
        WebcamLayout layout = m_webcamLayout.value_or(WebcamLayout::defaultLayout());
        layout.visible = true;
        setWebcamLayout(layout);
    }
    // Segments are switched back on rather than removed, so split points, ids and titles survive
    // the reset.
    std::vector<RecordingSegment> segments = m_recordingSegments;
    for (RecordingSegment& segment : segments)
        segment.isEnabled = true;
    setRecordingSegments(std::move(segments));

    setShowChapterProgressBar(true);
    setShowBackground(false);
    setBackgroundPadding(0);
    setBackgroundCornerRadius(0);
    setShowShadow(false);
    // Written although the shadow was just switched off, so that no earlier intensity is left
    // behind. The trail and ripple values below are handled the same way.
    setShadowIntensity(0.5);
    setCanvasAspectRatio(std::nullopt);
    setWallpaperGradient(std::nullopt);
    setCropRect(std::nullopt);
    setCropAspectLocked(false);
    setMotionBlurAmount(0);
    setExportFps(std::nullopt);
    setExportResolutionHeight(std::nullopt);

    setShowCursorTrail(false);
    setCursorTrailWindowSec(0.5);
    setCursorTrailWidth(10);
    setCursorTrailColorRGBA({1.0, 0.9, 0.3, 0.9});
    setShowClickRipple(false);
    setClickRippleDurationSec(0.6);
    setClickRippleRadiusPx(40);
    setClickRippleColorRGBA({1.0, 0.3, 0.3, 0.85});
}

void VideoEditorVM::deleteSelectedRegion() {
    if (!m_selectedRegionId)
        return;
    // A copy, because the delete methods take the id by reference and deleteRecordingSegment can
    // change m_selectedRegionId while it runs.
    const RegionRef selected = *m_selectedRegionId;
    switch (selected.kind) {
    case RegionKind::trim: deleteTrimRegion(selected.id); break;
    case RegionKind::speed: deleteSpeedRegion(selected.id); break;
    // May refuse with a beep. On success it selects the previous segment, which the clearing below
    // then undoes.
    case RegionKind::recordingSegment: deleteRecordingSegment(selected.id); break;
    case RegionKind::systemAudioMute: deleteSystemAudioMuteRegion(selected.id); break;
    case RegionKind::micMute: deleteMicMuteRegion(selected.id); break;
    case RegionKind::webcamHidden: deleteWebcamHiddenRegion(selected.id); break;
    case RegionKind::chapter: deleteChapterMarker(selected.id); break;
    case RegionKind::annotation: deleteAnnotation(selected.id); break;
    }
    // Cleared whatever the delete did: also after a refusal, and after a marker deletion
    // selected the chapter that took over.
    setSelectedRegionId(std::nullopt);
}

} // namespace vesk
