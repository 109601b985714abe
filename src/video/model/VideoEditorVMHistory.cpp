// Undo and redo of whole snapshots of the edit state.

#include "video/model/VideoEditorVM.h"

#include "documents/VeskVideoDocument.h"

#include <algorithm>

namespace vesk {
namespace {

// Turns the whole edit state into one value and back, and keeps two stacks of such values for undo
// and redo. pushUndo() takes the state from before an edit; stepHistory() takes the newest entry
// of one stack, puts the live state on the other and writes the entry back through the setters.
// What makeSnapshot() records, apply() has to restore, so a new field belongs in both. The lists
// of frame rates and heights limit the export choices apply() accepts.
constexpr int kExportFrameRates[] = {5, 10, 15, 24, 30, 60};
constexpr int kExportHeights[] = {720, 1080, 1440, 2160};

// Passes a listed value through and turns others into no choice: against the frame rates, 30 stays
// 30 and 25 becomes empty.
template <std::size_t N>
std::optional<int> oneOf(std::optional<int> value, const int (&allowed)[N]) {
    if (value && std::find(std::begin(allowed), std::end(allowed), *value) != std::end(allowed))
        return value;
    return std::nullopt;
}

QColor colorFromComponents(const std::vector<double>& rgba) {
    // The components are read by index, so a list of any other length gives opaque black.
    if (rgba.size() != 4)
        return QColor(0, 0, 0);
    // Unclamped: components outside 0 ... 1 make an extended sRGB colour.
    return QColor::fromRgbF(float(rgba[0]), float(rgba[1]), float(rgba[2]), float(rgba[3]));
}

} // namespace

CodableColor VideoEditorVM::backgroundColorComponents() const { return VeskVideoDocument::rgba(m_backgroundColor); }

std::optional<GradientFillPayload> VideoEditorVM::wallpaperGradientPayload() const {
    return GradientFillPayload::ofOptional(m_wallpaperGradient);
}

// Serves more than undo: the value is part of the key that decides whether the export estimate is
// stale, and open() stores it as the clean state. The designators have to follow the struct's
// declaration order.
VideoSnapshot VideoEditorVM::makeSnapshot() const {
    const CodableColor background = backgroundColorComponents();
    return VideoSnapshot{
        .trimRegions = m_trimRegions,
        .speedRegions = m_speedRegions,
        .annotationRegions = m_annotationRegions,
        .recordingSegments = m_recordingSegments,
        .chapterSegments = m_chapterSegments,
        .showChapterProgressBar = m_showChapterProgressBar,
        .systemAudioTrackEnabled = m_systemAudioTrackEnabled,
        .systemAudioMuteRegions = m_systemAudioMuteRegions,
        .micTrackEnabled = m_micTrackEnabled,
        .micMuteRegions = m_micMuteRegions,
        .webcamHiddenRegions = m_webcamHiddenRegions,
        .showBackground = m_showBackground,
        .backgroundColorRGBA = {background.r, background.g, background.b, background.a},
        .backgroundPadding = m_backgroundPadding,
        .backgroundCornerRadius = m_backgroundCornerRadius,
        .showShadow = m_showShadow,
        .shadowIntensity = m_shadowIntensity,
        .canvasAspectRatio = m_canvasAspectRatio,
        .wallpaperGradient = wallpaperGradientPayload(),
        .cropRect = m_cropRect,
        .cropAspectLocked = m_cropAspectLocked,
        .motionBlurAmount = m_motionBlurAmount,
        .exportFps = m_exportFps,
        .exportResolutionHeight = m_exportResolutionHeight,
        .webcamLayout = m_webcamLayout,
        .showCursorTrail = m_showCursorTrail,
        .cursorTrailWindowSec = m_cursorTrailWindowSec,
        .cursorTrailWidth = m_cursorTrailWidth,
        .cursorTrailColorRGBA = m_cursorTrailColorRGBA,
        .showClickRipple = m_showClickRipple,
        .clickRippleDurationSec = m_clickRippleDurationSec,
        .clickRippleRadiusPx = m_clickRippleRadiusPx,
        .clickRippleColorRGBA = m_clickRippleColorRGBA,
    };
}

void VideoEditorVM::pushUndo(VideoSnapshot before) {
    // At the limit the oldest step is dropped to make room.
    if (m_undoStack.size() >= kMaxUndoSteps)
        m_undoStack.erase(m_undoStack.begin());
    m_undoStack.push_back(std::move(before));
    // The undone states followed from a state this edit has moved on from, so redo may no longer
    // lead to them.
    m_redoStack.clear();
}

void VideoEditorVM::undo() { stepHistory(true); }

void VideoEditorVM::redo() { stepHistory(false); }

// With A and B on the undo stack and C live, undo takes B, puts C on the redo stack and applies B,
// leaving A; redo runs the same steps with the stacks swapped. The live state is recorded before
// apply(), or C would be lost.
void VideoEditorVM::stepHistory(bool undo) {
    std::vector<VideoSnapshot>& source = undo ? m_undoStack : m_redoStack;
    std::vector<VideoSnapshot>& destination = undo ? m_redoStack : m_undoStack;
    if (source.empty())
        return;
    // Moved into a local, since pop_back() destroys the entry.
    const VideoSnapshot target = std::move(source.back());
    source.pop_back();
    // A step moves one entry between stacks that together hold at most 50, so the
    // destination is never trimmed.
    destination.push_back(makeSnapshot());
    {
        // The suspension ends with this block, before the save for the whole step is scheduled.
        AutosaveSuspension suspension(*this);
        apply(target);
    }
    scheduleAutosave();
}

void VideoEditorVM::apply(const VideoSnapshot& s) {
    // Every write goes through its setter, so observers hear each one and the track
    // switches re-apply the mutes at the playhead right after they are written.
    setTrimRegions(s.trimRegions);
    setSpeedRegions(s.speedRegions);
    setAnnotationRegions(s.annotationRegions);
    setRecordingSegments(s.recordingSegments);
    setChapterSegments(s.chapterSegments);
    setShowChapterProgressBar(s.showChapterProgressBar);
    setSystemAudioTrackEnabled(s.systemAudioTrackEnabled);
    setSystemAudioMuteRegions(s.systemAudioMuteRegions);
    setMicTrackEnabled(s.micTrackEnabled);
    setMicMuteRegions(s.micMuteRegions);
    setWebcamHiddenRegions(s.webcamHiddenRegions);
    setShowBackground(s.showBackground);
    setBackgroundColor(colorFromComponents(s.backgroundColorRGBA));
    setBackgroundPadding(s.backgroundPadding);
    setBackgroundCornerRadius(s.backgroundCornerRadius);
    setShowShadow(s.showShadow);
    setShadowIntensity(s.shadowIntensity);
    setCanvasAspectRatio(s.canvasAspectRatio);
    setWallpaperGradient(GradientFillPayload::gradientOf(s.wallpaperGradient));
    setCropRect(s.cropRect);
    setCropAspectLocked(s.cropAspectLocked);
    setMotionBlurAmount(s.motionBlurAmount);
    // applyDocument() spells out the same rates and heights for stored projects, so the two places
    // have to change together.
    setExportFps(oneOf(s.exportFps, kExportFrameRates));
    setExportResolutionHeight(oneOf(s.exportResolutionHeight, kExportHeights));
    setWebcamLayout(s.webcamLayout);
    setShowCursorTrail(s.showCursorTrail);
    setCursorTrailWindowSec(s.cursorTrailWindowSec);
    setCursorTrailWidth(s.cursorTrailWidth);
    setCursorTrailColorRGBA(s.cursorTrailColorRGBA);
    setShowClickRipple(s.showClickRipple);
    setClickRippleDurationSec(s.clickRippleDurationSec);
    setClickRippleRadiusPx(s.clickRippleRadiusPx);
    setClickRippleColorRGBA(s.clickRippleColorRGBA);
}

} // namespace vesk
