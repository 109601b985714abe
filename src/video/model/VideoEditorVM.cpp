// The editor's state: construction, release and the stores of the published properties.

#include "video/model/VideoEditorVM.h"

#include "export/video/VideoExportSizeEstimator.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "video/model/EditStateChecks.h"

#include <QSignalBlocker>

namespace vesk {

// The services struct is copied, but its clock, timers and beeper are references, so those three
// must outlive the model. Everything not named in the initialiser list starts from the defaults in
// the class definition, and the snapshot below depends on that.
VideoEditorVM::VideoEditorVM(QString sourcePath, double duration, std::optional<QString> webcamPath,
                             std::unique_ptr<media::IPlayer> player, VideoEditorServices services, QObject* parent)
    : QObject(parent),
      m_sourcePath(std::move(sourcePath)),
      m_duration(duration),
      m_webcamPath(std::move(webcamPath)),
      m_services(services),
      m_player(std::move(player)) {
    // The check reads the member because the parameter has been moved from and is empty by now.
    // The model owns the player from here on and dereferences it on the very next line, so passing
    // none breaks the constructor's precondition.
    Q_ASSERT(m_player);
    m_player->setMuted(false);
    m_player->setVolume(1.0f);
    installPlaybackTimeObserver();
    observePlaybackRate();
    observePlaybackEnd();
    // One timer serves every arming: starting it again moves its deadline, which is the
    // "invalidate and arm a new one" of each change. The model is its context, so it
    // never fires into a released editor.
    m_autosaveTimer = m_services.timers.createTimer(this, [this] { flushAutosave(); });
    // Taken once the initial values stand: hasUnsavedEdits compares this copy with a fresh
    // snapshot, so a new editor counts as unedited. Opening a recording takes it again after the
    // restore, otherwise the restored state would itself look like an edit.
    m_cleanFingerprint = makeSnapshot();
    m_sizeEstimator = std::make_unique<VideoExportSizeEstimator>();
    // Declared after the estimator in the class, so this timer is destroyed before the object that
    // its callback works for.
    m_estimateTimer = m_services.timers.createTimer(this, [this] { startExportEstimate(); });
    // One signal relayed straight to another: a new measurement announces itself without changed()
    // and without arming the autosave, since it alters nothing that is saved.
    connect(m_sizeEstimator.get(), &VideoExportSizeEstimator::sampled, this, &VideoEditorVM::exportEstimateChanged);
}

VideoEditorVM::~VideoEditorVM() {
    // The timer dies with the model, so a change made within the autosave delay would
    // never reach the file; write it now. A failed autosave is tried once more as long as
    // its edits are still unsaved. cancelPendingAutosave clears both, so what the user
    // chose to discard stays discarded. Nobody hears of a failure now: the model is
    // going, and the signal with it.
    {
        // The inner braces bound the silence: the blocker gives the former signal state back as
        // soon as the flush has returned.
        const QSignalBlocker quiet(this);
        // Comes first because it writes from the model's live state, and every later step takes a
        // part of that away. The result is dropped on purpose, as nothing could act on it any
        // more.
        flushAutosave();
    }
    m_autosaveTimer.reset();
    // Only asks the load to stop and does not wait for it. A source that still has no stop state,
    // because no load was ever started, ignores the request.
    m_telemetryLoad.request_stop();
    m_waveformLoad.request_stop();
    // Both observers hang on the main player, the webcam's too, because drift is judged against
    // the main player's time.
    m_player->removeTimeObserver(m_timeObserver);
    m_player->removeTimeObserver(m_webcamDriftObserver);
    // Most editors may never get a webcam player, and disconnecting needs a real sender, hence the
    // test.
    if (m_webcamPlayer)
        disconnect(m_webcamPlayer.get(), nullptr, this, nullptr);
    // The two null arguments are wildcards and cut every connection from the player to the model.
    // The player is declared early and therefore destroyed after most other members, so a late
    // signal from it would otherwise reach state that is already gone.
    disconnect(m_player.get(), nullptr, this, nullptr);
    // Kept behind the flush, whose save may still work in the asset folder.
    trashTransientAssetsSilently();
    // The players go with the members, as they are: neither paused nor moved first.
}

void VideoEditorVM::beep() { m_services.beeper.beep(); }

// Takes the field by reference and the signal as a member pointer, so one body serves all the
// setters below. There is no comparison with the old value. For example, a padding of 32 is
// stored, announced twice and arms the autosave, while a padding of NaN returns false and leaves
// the old one. Its body lives in this source, so other sources go through the setters.
template <typename T, typename V>
bool VideoEditorVM::publish(T& field, V&& value, Notify notify, AfterWrite after) {
    // Must run before the value is forwarded, since a moved vector would be empty when checked.
    // The setters ignore the false, so a caller learns of a refusal only by reading the property
    // back.
    if (!editstate::isFinite(value))
        return false;
    // A plain parameter is copied and one passed through std::move is moved, so long region lists
    // change hands without a copy. The value must not be read after this line.
    field = std::forward<V>(value);
    // The field is already written, so directly connected receivers read the new value. One that
    // writes a property again runs a complete nested publish before this one continues.
    emit (this->*notify)();
    emit changed();
    // Each arming restarts the 1500 ms delay: writes at 0 ms and 1000 ms lead to a single save at
    // 2500 ms.
    if (after != AfterWrite::nothing)
        scheduleAutosave();
    // Makes a track switch audible at once; while paused there may be no tick to apply it. The
    // playhead is read here, after the signals, so a receiver's move of it counts.
    if (after == AfterWrite::autosaveAndTrackMutes)
        applyTrackMutes(m_playheadPosition);
    return true;
}

// ----- Playback ---------------------------------------------------------------------------

void VideoEditorVM::setPlayheadPosition(double seconds) {
    // Publishes the position without moving the player; seek does both. It must not arm the
    // autosave: ticks come about every 33 ms, so each would push the 1500 ms deadline away and
    // nothing would be saved during playback.
    publish(m_playheadPosition, seconds, &VideoEditorVM::playheadPositionChanged, AfterWrite::nothing);
}

// Records the state only. Starting and pausing the players belongs to togglePlayback and
// pausePlayback, and the rate observer brings the result back here.
void VideoEditorVM::setIsPlaybackPlaying(bool playing) {
    publish(m_isPlaybackPlaying, playing, &VideoEditorVM::isPlaybackPlayingChanged, AfterWrite::nothing);
}

void VideoEditorVM::setIsPlaybackAtEnd(bool atEnd) {
    publish(m_isPlaybackAtEnd, atEnd, &VideoEditorVM::isPlaybackAtEndChanged, AfterWrite::nothing);
}

// ----- Regions ----------------------------------------------------------------------------

void VideoEditorVM::setTrimRegions(std::vector<TrimRegion> regions) {
    // Like the other list setters, this replaces the whole list as given and records no undo step;
    // an undoable edit has to push its snapshot before calling. References into the old list, such
    // as an id read through the getter, do not survive the call.
    publish(m_trimRegions, std::move(regions), &VideoEditorVM::trimRegionsChanged, AfterWrite::autosave);
}

void VideoEditorVM::setSpeedRegions(std::vector<SpeedRegion> regions) {
    publish(m_speedRegions, std::move(regions), &VideoEditorVM::speedRegionsChanged, AfterWrite::autosave);
}

void VideoEditorVM::setAnnotationRegions(std::vector<AnnotationRegion> regions) {
    publish(m_annotationRegions, std::move(regions), &VideoEditorVM::annotationRegionsChanged, AfterWrite::autosave);
}

void VideoEditorVM::setRecordingSegments(std::vector<RecordingSegment> segments) {
    publish(m_recordingSegments, std::move(segments), &VideoEditorVM::recordingSegmentsChanged, AfterWrite::autosave);
}

void VideoEditorVM::setChapterSegments(std::vector<ChapterSegment> chapters) {
    // Stored raw, gaps and overlaps included; normalizedChapters does the tiling whenever the
    // chapters are read for display or export.
    publish(m_chapterSegments, std::move(chapters), &VideoEditorVM::chapterSegmentsChanged, AfterWrite::autosave);
}

// ----- Facts about the movie ---------------------------------------------------------------

void VideoEditorVM::setHasAudioTrack(bool has) {
    // This and the following facts are read from the movie each time it is opened, so they are
    // published but never arm the autosave.
    publish(m_hasAudioTrack, has, &VideoEditorVM::hasAudioTrackChanged, AfterWrite::nothing);
}

void VideoEditorVM::setSourceFrameRate(double fps) {
    publish(m_sourceFrameRate, fps, &VideoEditorVM::sourceFrameRateChanged, AfterWrite::nothing);
}

void VideoEditorVM::setSourceVideoSize(QSizeF size) {
    publish(m_sourceVideoSize, size, &VideoEditorVM::sourceVideoSizeChanged, AfterWrite::nothing);
}

void VideoEditorVM::setHasSeparateAudioTracks(bool separate) {
    publish(m_hasSeparateAudioTracks, separate, &VideoEditorVM::hasSeparateAudioTracksChanged, AfterWrite::nothing);
}

void VideoEditorVM::setSystemAudioWaveform(std::optional<media::AudioWaveform> waveform) {
    publish(m_systemAudioWaveform, std::move(waveform), &VideoEditorVM::systemAudioWaveformChanged,
            AfterWrite::nothing);
}

void VideoEditorVM::setMicAudioWaveform(std::optional<media::AudioWaveform> waveform) {
    publish(m_micAudioWaveform, std::move(waveform), &VideoEditorVM::micAudioWaveformChanged, AfterWrite::nothing);
}

// ----- Audio tracks and webcam ---------------------------------------------------------------

void VideoEditorVM::setSystemAudioTrackEnabled(bool enabled) {
    // The one-argument form always writes and leaves history alone. The overload with recordUndo
    // adds the check for an unchanged value and the undo step.
    publish(m_systemAudioTrackEnabled, enabled, &VideoEditorVM::systemAudioTrackEnabledChanged,
            AfterWrite::autosaveAndTrackMutes);
}

void VideoEditorVM::setSystemAudioMuteRegions(std::vector<TrackDisabledRegion> regions) {
    // Unlike the track switch, this does not touch the player's mute; the operations on single
    // mute regions re-apply it themselves, and a playback tick does so too.
    publish(m_systemAudioMuteRegions, std::move(regions), &VideoEditorVM::systemAudioMuteRegionsChanged,
            AfterWrite::autosave);
}

void VideoEditorVM::setMicTrackEnabled(bool enabled) {
    publish(m_micTrackEnabled, enabled, &VideoEditorVM::micTrackEnabledChanged, AfterWrite::autosaveAndTrackMutes);
}

void VideoEditorVM::setMicMuteRegions(std::vector<TrackDisabledRegion> regions) {
    publish(m_micMuteRegions, std::move(regions), &VideoEditorVM::micMuteRegionsChanged, AfterWrite::autosave);
}

void VideoEditorVM::setWebcamHiddenRegions(std::vector<TrackDisabledRegion> regions) {
    publish(m_webcamHiddenRegions, std::move(regions), &VideoEditorVM::webcamHiddenRegionsChanged,
            AfterWrite::autosave);
}

void VideoEditorVM::setWebcamLayout(std::optional<WebcamLayout> layout) {
    publish(m_webcamLayout, std::move(layout), &VideoEditorVM::webcamLayoutChanged, AfterWrite::autosave);
}

// ----- Background and canvas ------------------------------------------------------------------

void VideoEditorVM::setShowBackground(bool show) {
    // A bare write, without the padding of 32 that switchBackground may add first.
    publish(m_showBackground, show, &VideoEditorVM::showBackgroundChanged, AfterWrite::autosave);
}

void VideoEditorVM::setBackgroundColor(const QColor& color) {
    publish(m_backgroundColor, color, &VideoEditorVM::backgroundColorChanged, AfterWrite::autosave);
}

void VideoEditorVM::setBackgroundPadding(double padding) {
    // Nothing is clamped on the way in, here or in the other numeric setters; keeping a value in a
    // sensible range is up to the caller.
    publish(m_backgroundPadding, padding, &VideoEditorVM::backgroundPaddingChanged, AfterWrite::autosave);
}

void VideoEditorVM::setBackgroundCornerRadius(double radius) {
    publish(m_backgroundCornerRadius, radius, &VideoEditorVM::backgroundCornerRadiusChanged, AfterWrite::autosave);
}

void VideoEditorVM::setShowShadow(bool show) {
    publish(m_showShadow, show, &VideoEditorVM::showShadowChanged, AfterWrite::autosave);
}

void VideoEditorVM::setShadowIntensity(double intensity) {
    publish(m_shadowIntensity, intensity, &VideoEditorVM::shadowIntensityChanged, AfterWrite::autosave);
}

void VideoEditorVM::setCanvasAspectRatio(std::optional<double> ratio) {
    // None is a value of its own here: it is published and arms the autosave just as a number
    // does.
    publish(m_canvasAspectRatio, ratio, &VideoEditorVM::canvasAspectRatioChanged, AfterWrite::autosave);
}

void VideoEditorVM::setWallpaperGradient(std::optional<GradientFill> gradient) {
    publish(m_wallpaperGradient, std::move(gradient), &VideoEditorVM::wallpaperGradientChanged, AfterWrite::autosave);
}

void VideoEditorVM::setCropRect(std::optional<QRectF> rect) {
    publish(m_cropRect, rect, &VideoEditorVM::cropRectChanged, AfterWrite::autosave);
}

void VideoEditorVM::setCropAspectLocked(bool locked) {
    publish(m_cropAspectLocked, locked, &VideoEditorVM::cropAspectLockedChanged, AfterWrite::autosave);
}

void VideoEditorVM::setMotionBlurAmount(double amount) {
    publish(m_motionBlurAmount, amount, &VideoEditorVM::motionBlurAmountChanged, AfterWrite::autosave);
}

// ----- Export settings ---------------------------------------------------------------------------

void VideoEditorVM::setExportFps(std::optional<int> fps) {
    // Holds the user's choice, not the final rate: exportFrameRate works that out from this and
    // the source's nominal rate.
    publish(m_exportFps, fps, &VideoEditorVM::exportFpsChanged, AfterWrite::autosave);
}

void VideoEditorVM::setExportResolutionHeight(std::optional<int> height) {
    publish(m_exportResolutionHeight, height, &VideoEditorVM::exportResolutionHeightChanged, AfterWrite::autosave);
}

void VideoEditorVM::setShowChapterProgressBar(bool show) {
    publish(m_showChapterProgressBar, show, &VideoEditorVM::showChapterProgressBarChanged, AfterWrite::autosave);
}

// ----- Cursor and click effects ----------------------------------------------------------------

void VideoEditorVM::setShowCursorTrail(bool show) {
    publish(m_showCursorTrail, show, &VideoEditorVM::showCursorTrailChanged, AfterWrite::autosave);
}

void VideoEditorVM::setCursorTrailWindowSec(double seconds) {
    publish(m_cursorTrailWindowSec, seconds, &VideoEditorVM::cursorTrailWindowSecChanged, AfterWrite::autosave);
}

void VideoEditorVM::setCursorTrailWidth(double width) {
    publish(m_cursorTrailWidth, width, &VideoEditorVM::cursorTrailWidthChanged, AfterWrite::autosave);
}

void VideoEditorVM::setCursorTrailColorRGBA(const CodableColor& color) {
    publish(m_cursorTrailColorRGBA, color, &VideoEditorVM::cursorTrailColorRGBAChanged, AfterWrite::autosave);
}

void VideoEditorVM::setShowClickRipple(bool show) {
    publish(m_showClickRipple, show, &VideoEditorVM::showClickRippleChanged, AfterWrite::autosave);
}

void VideoEditorVM::setClickRippleDurationSec(double seconds) {
    publish(m_clickRippleDurationSec, seconds, &VideoEditorVM::clickRippleDurationSecChanged, AfterWrite::autosave);
}

void VideoEditorVM::setClickRippleRadiusPx(double radius) {
    publish(m_clickRippleRadiusPx, radius, &VideoEditorVM::clickRippleRadiusPxChanged, AfterWrite::autosave);
}

void VideoEditorVM::setClickRippleColorRGBA(const CodableColor& color) {
    publish(m_clickRippleColorRGBA, color, &VideoEditorVM::clickRippleColorRGBAChanged, AfterWrite::autosave);
}

// ----- Annotation tool style -------------------------------------------------------------------

void VideoEditorVM::setCurrentTool(ToolKind tool) {
    // The tool and its style are outside the edit state, so none of these setters arms the
    // autosave. A new annotation takes the style current when it is made.
    publish(m_currentTool, tool, &VideoEditorVM::currentToolChanged, AfterWrite::nothing);
}

void VideoEditorVM::setAnnotationToolColorRGBA(const CodableColor& color) {
    publish(m_annotationToolColorRGBA, color, &VideoEditorVM::annotationToolColorRGBAChanged, AfterWrite::nothing);
}

void VideoEditorVM::setAnnotationToolLineWidth(double width) {
    publish(m_annotationToolLineWidth, width, &VideoEditorVM::annotationToolLineWidthChanged, AfterWrite::nothing);
}

void VideoEditorVM::setAnnotationToolLineStyle(ArrowLineStyle style) {
    publish(m_annotationToolLineStyle, style, &VideoEditorVM::annotationToolLineStyleChanged, AfterWrite::nothing);
}

void VideoEditorVM::setAnnotationToolArrowHeadStyle(ArrowHeadStyle style) {
    publish(m_annotationToolArrowHeadStyle, style, &VideoEditorVM::annotationToolArrowHeadStyleChanged,
            AfterWrite::nothing);
}

void VideoEditorVM::setAnnotationHighlightColorRGBA(const CodableColor& color) {
    publish(m_annotationHighlightColorRGBA, color, &VideoEditorVM::annotationHighlightColorRGBAChanged,
            AfterWrite::nothing);
}

// ----- Selection ----------------------------------------------------------------------------------

void VideoEditorVM::setSelectedRegionId(std::optional<RegionRef> selection) {
    // Stored and announced before the tool follows, so receivers of this signal may still see the
    // tool of the previous selection.
    publish(m_selectedRegionId, std::move(selection), &VideoEditorVM::selectedRegionIdChanged, AfterWrite::nothing);
    // Read back: a receiver of the notification may have changed it again.
    const std::optional<RegionRef> current = m_selectedRegionId;
    // Works on a copy, because switching the tool sends signals that could replace the member
    // meanwhile. If a receiver cleared a newly selected trim, the nested call has already handled
    // none, and this outer call handles none again instead of bringing the trim's tool back.
    selectedRegionIdDidChange(current);
}

} // namespace vesk

#include "moc_VideoEditorVM.cpp"
