#pragma once

#include "foundation/Error.h"
#include "foundation/ToolKind.h"
#include "layers/ArrowLayer.h"
#include "layers/CodableColor.h"
#include "layers/GradientFill.h"
#include "layers/StrokeStyle.h"
#include "media/AudioWaveformSampler.h"
#include "export/ExportOutcome.h"
#include "export/video/VideoExportSession.h"
#include "export/video/VideoExportTimeMap.h"
#include "export/video/VideoChapterExportSegment.h"
#include "export/video/VideoFrameSettings.h"
#include "media/IPlayer.h"
#include "media/MediaReader.h"
#include "video/AnnotationRegion.h"
#include "video/CursorPoint.h"
#include "video/CursorTelemetry.h"
#include "video/TimeRangeRecords.h"
#include "video/WebcamLayout.h"
#include "video/model/RegionRef.h"
#include "video/model/TimelineRanges.h"
#include "video/model/VideoSnapshot.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

namespace vesk {

class VideoExportSizeEstimator;


class Beeper;
class SteadyClock;
class Timer;
class TimerFactory;
struct VeskVideoDocument;

// What an editor model is given besides its movie: time, timers, the alert sound, and
// the players of the movie and of the webcam movie (an editor made without a factory gets
// no webcam player).
struct VideoEditorServices {
    SteadyClock& clock;
    TimerFactory& timers;
    Beeper& beeper;
    media::PlayerFactory players = {};
    // Puts a file on the clipboard (path, what it is, for the log); false when refused.
    // The shell gives ClipboardSvc::writeFile; an editor given none cannot copy videos.
    std::function<bool(const QString& path, const QString& context)> copyFileToClipboard = {};
};

// The two audio tracks a recording can carry; without separate tracks the movie's only
// audio track counts as the microphone.
enum class AudioTrack { systemAudio, microphone };

// The model of one recording open in the video editor: the main player and the playback
// state kept in step with it, the timeline's region lists, the effect and export settings,
// the annotation tool style, the selection, undo and redo of whole snapshots, and the
// autosave of the project file. GUI thread only; no widgets.
//
// Published properties notify on every write, also of an equal value: `…Changed`, then
// `changed()`, then the property's change handling. Every write of one of the 33
// properties of the edit state (the fields of VideoSnapshot) arms the autosave, so a
// binding that writes the value it already holds still reaches the file. Values holding a
// NaN or an infinity are refused where they enter (nothing is stored or published),
// because the project file cannot hold them.
//
// An edit that cannot be done sounds the injected beeper where the rules say so and
// changes nothing; nothing is logged. An undoable edit records its step only once it is
// sure to change something.
class VideoEditorVM final : public QObject {
    Q_OBJECT
    // Playback.
    Q_PROPERTY(double playheadPosition READ playheadPosition WRITE setPlayheadPosition NOTIFY playheadPositionChanged)
    Q_PROPERTY(bool isPlaybackPlaying READ isPlaybackPlaying WRITE setIsPlaybackPlaying NOTIFY isPlaybackPlayingChanged)
    Q_PROPERTY(bool isPlaybackAtEnd READ isPlaybackAtEnd WRITE setIsPlaybackAtEnd NOTIFY isPlaybackAtEndChanged)
    // Regions.
    Q_PROPERTY(std::vector<vesk::TrimRegion> trimRegions READ trimRegions WRITE setTrimRegions NOTIFY trimRegionsChanged)
    Q_PROPERTY(std::vector<vesk::SpeedRegion> speedRegions READ speedRegions WRITE setSpeedRegions NOTIFY speedRegionsChanged)
    // Annotation tool style.
    Q_PROPERTY(vesk::ToolKind currentTool READ currentTool WRITE setCurrentTool NOTIFY currentToolChanged)
    Q_PROPERTY(vesk::CodableColor annotationToolColorRGBA READ annotationToolColorRGBA WRITE setAnnotationToolColorRGBA
                   NOTIFY annotationToolColorRGBAChanged)
    Q_PROPERTY(double annotationToolLineWidth READ annotationToolLineWidth WRITE setAnnotationToolLineWidth NOTIFY
                   annotationToolLineWidthChanged)
    Q_PROPERTY(vesk::ArrowLineStyle annotationToolLineStyle READ annotationToolLineStyle WRITE setAnnotationToolLineStyle
                   NOTIFY annotationToolLineStyleChanged)
    Q_PROPERTY(vesk::ArrowHeadStyle annotationToolArrowHeadStyle READ annotationToolArrowHeadStyle WRITE
                   setAnnotationToolArrowHeadStyle NOTIFY annotationToolArrowHeadStyleChanged)
    Q_PROPERTY(vesk::CodableColor annotationHighlightColorRGBA READ annotationHighlightColorRGBA WRITE
                   setAnnotationHighlightColorRGBA NOTIFY annotationHighlightColorRGBAChanged)
    // Regions.
    Q_PROPERTY(std::vector<vesk::AnnotationRegion> annotationRegions READ annotationRegions WRITE setAnnotationRegions
                   NOTIFY annotationRegionsChanged)
    Q_PROPERTY(std::vector<vesk::RecordingSegment> recordingSegments READ recordingSegments WRITE setRecordingSegments
                   NOTIFY recordingSegmentsChanged)
    Q_PROPERTY(std::vector<vesk::ChapterSegment> chapterSegments READ chapterSegments WRITE setChapterSegments NOTIFY
                   chapterSegmentsChanged)
    // Facts about the movie, filled in by the loads.
    Q_PROPERTY(bool hasAudioTrack READ hasAudioTrack WRITE setHasAudioTrack NOTIFY hasAudioTrackChanged)
    Q_PROPERTY(double sourceFrameRate READ sourceFrameRate WRITE setSourceFrameRate NOTIFY sourceFrameRateChanged)
    Q_PROPERTY(QSizeF sourceVideoSize READ sourceVideoSize WRITE setSourceVideoSize NOTIFY sourceVideoSizeChanged)
    Q_PROPERTY(bool hasSeparateAudioTracks READ hasSeparateAudioTracks WRITE setHasSeparateAudioTracks NOTIFY
                   hasSeparateAudioTracksChanged)
    Q_PROPERTY(std::optional<vesk::media::AudioWaveform> systemAudioWaveform READ systemAudioWaveform WRITE
                   setSystemAudioWaveform NOTIFY systemAudioWaveformChanged)
    Q_PROPERTY(std::optional<vesk::media::AudioWaveform> micAudioWaveform READ micAudioWaveform WRITE
                   setMicAudioWaveform NOTIFY micAudioWaveformChanged)
    // Audio tracks and webcam.
    Q_PROPERTY(bool systemAudioTrackEnabled READ systemAudioTrackEnabled WRITE setSystemAudioTrackEnabled NOTIFY
                   systemAudioTrackEnabledChanged)
    Q_PROPERTY(std::vector<vesk::TrackDisabledRegion> systemAudioMuteRegions READ systemAudioMuteRegions WRITE
                   setSystemAudioMuteRegions NOTIFY systemAudioMuteRegionsChanged)
    Q_PROPERTY(bool micTrackEnabled READ micTrackEnabled WRITE setMicTrackEnabled NOTIFY micTrackEnabledChanged)
    Q_PROPERTY(std::vector<vesk::TrackDisabledRegion> micMuteRegions READ micMuteRegions WRITE setMicMuteRegions NOTIFY
                   micMuteRegionsChanged)
    Q_PROPERTY(std::vector<vesk::TrackDisabledRegion> webcamHiddenRegions READ webcamHiddenRegions WRITE
                   setWebcamHiddenRegions NOTIFY webcamHiddenRegionsChanged)
    Q_PROPERTY(std::optional<vesk::WebcamLayout> webcamLayout READ webcamLayout WRITE setWebcamLayout NOTIFY
                   webcamLayoutChanged)
    // Background and canvas.
    Q_PROPERTY(bool showBackground READ showBackground WRITE setShowBackground NOTIFY showBackgroundChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(double backgroundPadding READ backgroundPadding WRITE setBackgroundPadding NOTIFY backgroundPaddingChanged)
    Q_PROPERTY(double backgroundCornerRadius READ backgroundCornerRadius WRITE setBackgroundCornerRadius NOTIFY
                   backgroundCornerRadiusChanged)
    Q_PROPERTY(bool showShadow READ showShadow WRITE setShowShadow NOTIFY showShadowChanged)
    Q_PROPERTY(double shadowIntensity READ shadowIntensity WRITE setShadowIntensity NOTIFY shadowIntensityChanged)
    Q_PROPERTY(std::optional<double> canvasAspectRatio READ canvasAspectRatio WRITE setCanvasAspectRatio NOTIFY
                   canvasAspectRatioChanged)
    Q_PROPERTY(std::optional<vesk::GradientFill> wallpaperGradient READ wallpaperGradient WRITE setWallpaperGradient
                   NOTIFY wallpaperGradientChanged)
    Q_PROPERTY(std::optional<QRectF> cropRect READ cropRect WRITE setCropRect NOTIFY cropRectChanged)
    Q_PROPERTY(bool cropAspectLocked READ cropAspectLocked WRITE setCropAspectLocked NOTIFY cropAspectLockedChanged)
    Q_PROPERTY(double motionBlurAmount READ motionBlurAmount WRITE setMotionBlurAmount NOTIFY motionBlurAmountChanged)
    // Export settings.
    Q_PROPERTY(std::optional<int> exportFps READ exportFps WRITE setExportFps NOTIFY exportFpsChanged)
    Q_PROPERTY(std::optional<int> exportResolutionHeight READ exportResolutionHeight WRITE setExportResolutionHeight
                   NOTIFY exportResolutionHeightChanged)
    Q_PROPERTY(bool showChapterProgressBar READ showChapterProgressBar WRITE setShowChapterProgressBar NOTIFY
                   showChapterProgressBarChanged)
    // Cursor and click effects.
    Q_PROPERTY(bool showCursorTrail READ showCursorTrail WRITE setShowCursorTrail NOTIFY showCursorTrailChanged)
    Q_PROPERTY(double cursorTrailWindowSec READ cursorTrailWindowSec WRITE setCursorTrailWindowSec NOTIFY
                   cursorTrailWindowSecChanged)
    Q_PROPERTY(double cursorTrailWidth READ cursorTrailWidth WRITE setCursorTrailWidth NOTIFY cursorTrailWidthChanged)
    Q_PROPERTY(vesk::CodableColor cursorTrailColorRGBA READ cursorTrailColorRGBA WRITE setCursorTrailColorRGBA NOTIFY
                   cursorTrailColorRGBAChanged)
    Q_PROPERTY(bool showClickRipple READ showClickRipple WRITE setShowClickRipple NOTIFY showClickRippleChanged)
    Q_PROPERTY(double clickRippleDurationSec READ clickRippleDurationSec WRITE setClickRippleDurationSec NOTIFY
                   clickRippleDurationSecChanged)
    Q_PROPERTY(double clickRippleRadiusPx READ clickRippleRadiusPx WRITE setClickRippleRadiusPx NOTIFY
                   clickRippleRadiusPxChanged)
    Q_PROPERTY(vesk::CodableColor clickRippleColorRGBA READ clickRippleColorRGBA WRITE setClickRippleColorRGBA NOTIFY
                   clickRippleColorRGBAChanged)
    // Selection.
    Q_PROPERTY(std::optional<vesk::RegionRef> selectedRegionId READ selectedRegionId WRITE setSelectedRegionId NOTIFY
                   selectedRegionIdChanged)

public:
    // Undo steps kept; the oldest goes first.
    static constexpr std::size_t kMaxUndoSteps = 50;
    // The autosave writes this long after the last change of a burst.
    static constexpr std::chrono::milliseconds kAutosaveDelay{1500};
    // The playhead observer's interval, in seconds of player time.
    static constexpr double kPlayheadInterval = 1.0 / 30.0;
    // The end zone: the last this many seconds of the movie.
    static constexpr double kPlaybackEndTolerance = 0.05;
    // How far past its end a time may lie to still find the chapter there.
    static constexpr double kChapterEndLookupTolerance = 0.05;
    // A tick jumps over a removed range only when its end is further away than this.
    static constexpr double kSkipThreshold = 0.02;

    // Where this editor's project lives. The opening of a recording decides it once,
    // before the editor is shown: the project file that autosave and saving write (none
    // turns both off), the project file whose state was restored, and the name of the
    // editor's transient asset folder (empty: none).
    struct ProjectFiles {
        std::optional<QString> autosaveTarget;
        std::optional<QString> loadedProject;
        QString transientAssetName;
    };

    // An editor on the movie at `sourcePath` (absolute) of `duration` seconds, played by
    // `player`, with the webcam movie beside it if any. Sets the initial state (no
    // regions, default effects, nothing selected, autosave off until ProjectFiles give it
    // a target), un-mutes the player at full volume, installs the playhead, rate and
    // end-of-item observers, and takes the state as clean.
    VideoEditorVM(QString sourcePath, double duration, std::optional<QString> webcamPath,
                  std::unique_ptr<media::IPlayer> player, VideoEditorServices services, QObject* parent = nullptr);
    // Writes a pending change first, and retries a failed autosave whose edits would
    // otherwise be lost (neither after cancelPendingAutosave), so closing the editor
    // within the autosave delay keeps the last edits. Then stops both loads (their
    // results are dropped), removes the observers, sends the transient asset folder to
    // the Trash in the background, and releases the players without pausing them.
    ~VideoEditorVM() override;

    // Opens a recording in the editor: the movie at `sourcePath` (absolute) of `duration`
    // seconds, with the project file the user opened, or the project file of a library
    // entry (the shell passes at most one of the two; neither for a plain movie). In this
    // order: the player and its observers; the loads of the track facts, the cursor
    // telemetry and the waveforms, started and not awaited; the choice and restore of the
    // project file; the transient asset folder's name for an editor without a restored
    // project whose movie lies outside the library; the webcam movie and, when it has
    // none, its default layout; the default segment and chapter; the webcam player; and
    // the state taken as clean. Opening writes nothing and never fails: a project that
    // cannot be read is logged and leaves the initial state. An explicitly opened project
    // that cannot be read turns autosave off; any other unreadable project stays the
    // autosave target and is set aside before the first write over it.
    static std::unique_ptr<VideoEditorVM> open(const QString& sourcePath, const std::optional<QString>& openedProject,
                                              const std::optional<QString>& libraryProject, double duration,
                                              VideoEditorServices services, QObject* parent = nullptr);
    // The project file a movie gets beside it: its path with the extension "vesk-video".
    static QString defaultProjectPath(const QString& moviePath);
    // Reads the project file and applies its state with autosave suspended; false, with
    // the state unchanged and a warning logged, when it cannot be read. Opening only.
    bool restoreProject(const QString& path);
    // Moves the editor's transient asset folder to the Trash in the background; returns at
    // once. A failure is logged. Nothing for an editor without one.
    void removeTransientAssets();

    // ----- The movie (fixed) ----------------------------------------------------------
    const QString& sourcePath() const { return m_sourcePath; }
    double duration() const { return m_duration; }
    media::IPlayer& player() const { return *m_player; }
    // The webcam movie's player; none until the webcam movie is loaded.
    media::IPlayer* webcamPlayer() const { return m_webcamPlayer.get(); }
    const std::optional<QString>& webcamPath() const { return m_webcamPath; }

    // ----- Playback -------------------------------------------------------------------
    double playheadPosition() const { return m_playheadPosition; }
    void setPlayheadPosition(double seconds);
    bool isPlaybackPlaying() const { return m_isPlaybackPlaying; }
    void setIsPlaybackPlaying(bool playing);
    bool isPlaybackAtEnd() const { return m_isPlaybackAtEnd; }
    void setIsPlaybackAtEnd(bool atEnd);

    // The playhead observer's work for one player time: publishes the playhead, applies
    // the track mutes, jumps over a removed range while playing (stopping at the end when
    // the range reaches the end zone) and clears the end flag once playback has left it.
    void playbackTick(double time);
    // Mirrors a player rate into isPlaybackPlaying (a NaN rate counts as playing).
    void playbackRateDidChange(float rate);
    // The player ran out: paused at the end with the end flag set.
    void playbackDidReachEnd();
    // The removed stretch around `time`, consecutive ranges within 0.001 s joined.
    std::optional<TimeSpan> removedRangeContaining(double time) const;
    // Moves both players and the playhead to `time` clamped into the movie (a negative or
    // NaN time gives 0); playing goes on from there.
    void seek(double time);
    // Starts playback: from the start when at the end, past a removed range under the
    // playhead, and not at all when that range reaches the end zone.
    void togglePlayback();
    // Pauses both players (an editor put away while it is kept).
    void pausePlayback();
    // Whether the main player's time is in the end zone.
    bool isPlayerAtEnd() const;
    // Mutes the player when every track is muted at `time`; the preview has one player
    // for every track, so muting one track of two is left to the export.
    void applyTrackMutes(double time);
    // Whether `time` is within the last 0.05 s of a movie longer than 0.
    bool isInEndZone(double time) const;
    // The rate the preview plays source time `time` at: the speed of the export's time
    // map segment over it, so a speed region plays (and sounds) as it will be exported;
    // 1 outside every segment (trimmed time is jumped over).
    double playbackSpeed(double time) const;

    // ----- Regions --------------------------------------------------------------------
    const std::vector<TrimRegion>& trimRegions() const { return m_trimRegions; }
    void setTrimRegions(std::vector<TrimRegion> regions);
    const std::vector<SpeedRegion>& speedRegions() const { return m_speedRegions; }
    void setSpeedRegions(std::vector<SpeedRegion> regions);
    const std::vector<AnnotationRegion>& annotationRegions() const { return m_annotationRegions; }
    void setAnnotationRegions(std::vector<AnnotationRegion> regions);
    const std::vector<RecordingSegment>& recordingSegments() const { return m_recordingSegments; }
    void setRecordingSegments(std::vector<RecordingSegment> segments);
    const std::vector<ChapterSegment>& chapterSegments() const { return m_chapterSegments; }
    void setChapterSegments(std::vector<ChapterSegment> chapters);

    // ----- Trims and speeds -----------------------------------------------------------
    // Appends the range as given (no clipping, ordering or merging), one undo step, and
    // selects it. None, with nothing changed, for a time that is not finite.
    std::optional<QUuid> addTrimRegion(double start, double end);
    // Adds a region with the speed clamped (an invalid speed gives 1), cuts the regions
    // it overlaps around it, normalises the list, one undo step, and selects the new id
    // even when the region was too short to survive. None for a time that is not finite.
    std::optional<QUuid> addSpeedRegion(double start, double end, double speed);
    // `regions` cleaned, with the region `keeping` names laid over the others (they are
    // cut around it, pieces under 0.05 s dropped) and then normalised.
    std::vector<SpeedRegion> resolveSpeedOverlaps(const std::vector<SpeedRegion>& regions,
                                                  std::optional<QUuid> keeping) const;
    // Removes every region with the id; records its undo step and arms the autosave even
    // when none has it.
    void deleteTrimRegion(const QUuid& id);
    void deleteSpeedRegion(const QUuid& id);
    // Gives the speed region with the id a new speed (clamped, an invalid one gives 1), as
    // one undo step; nothing for an unknown id or a speed it already has.
    void setSpeedRegionSpeed(const QUuid& id, double speed);
    // The end of a trim span's drag: the first trim with the id takes the range exactly,
    // with no undo step (the dragging view records it). Nothing for an unknown id or a
    // time that is not finite.
    void updateTrimRegion(const QUuid& id, double start, double end);
    std::vector<TrimRegion> disabledSegmentRanges(double duration) const;
    // Trims as stored and disabled segments, by start; recomputed on every call.
    std::vector<TrimRegion> removedRanges(double duration) const;
    static std::vector<TimeSpan> keptRanges(const std::vector<TrimRegion>& removed, double duration);

    // ----- Recording segments -----------------------------------------------------------
    bool canSplitRecording(double time) const;
    // Cuts the segment under `time` in two (the new piece after it, selected), or the
    // whole recording into its first two segments (nothing selected). Beeps and returns
    // false when it cannot.
    bool splitRecording(double time);
    // Switches a segment off or on and selects it; the last enabled segment cannot be
    // switched off (beep, selection cleared). Nothing for an unknown id.
    // By value: callers pass ids read from the list this replaces.
    void toggleRecordingSegment(QUuid id);
    // Merges a segment into the one before it in time, which must share its switch; the
    // first segment cannot go. Beeps and returns false when refused.
    bool deleteRecordingSegment(const QUuid& id);
    // The trimmed title, else "Recording" and the 1-based position in time order.
    QString recordingSegmentTitle(const RecordingSegment& segment) const;

    // ----- Audio tracks, mutes and webcam ---------------------------------------------
    bool hasAudioTrack() const { return m_hasAudioTrack; }
    void setHasAudioTrack(bool has);
    double sourceFrameRate() const { return m_sourceFrameRate; }
    void setSourceFrameRate(double fps);
    QSizeF sourceVideoSize() const { return m_sourceVideoSize; }
    void setSourceVideoSize(QSizeF size);
    bool hasSeparateAudioTracks() const { return m_hasSeparateAudioTracks; }
    void setHasSeparateAudioTracks(bool separate);
    // The timeline's levels of the system-audio track, and of the microphone or only track.
    const std::optional<media::AudioWaveform>& systemAudioWaveform() const { return m_systemAudioWaveform; }
    void setSystemAudioWaveform(std::optional<media::AudioWaveform> waveform);
    const std::optional<media::AudioWaveform>& micAudioWaveform() const { return m_micAudioWaveform; }
    void setMicAudioWaveform(std::optional<media::AudioWaveform> waveform);

    bool systemAudioTrackEnabled() const { return m_systemAudioTrackEnabled; }
    // The property's plain write (notifies, arms the autosave, re-applies the mutes).
    void setSystemAudioTrackEnabled(bool enabled);
    // The track switch: nothing without separate tracks or when unchanged; otherwise an
    // undo step when `recordUndo`, then the write.
    void setSystemAudioTrackEnabled(bool enabled, bool recordUndo);
    const std::vector<TrackDisabledRegion>& systemAudioMuteRegions() const { return m_systemAudioMuteRegions; }
    void setSystemAudioMuteRegions(std::vector<TrackDisabledRegion> regions);
    bool micTrackEnabled() const { return m_micTrackEnabled; }
    void setMicTrackEnabled(bool enabled);
    // The microphone's switch (the only track's without separate tracks): nothing when
    // unchanged.
    void setMicTrackEnabled(bool enabled, bool recordUndo);
    const std::vector<TrackDisabledRegion>& micMuteRegions() const { return m_micMuteRegions; }
    void setMicMuteRegions(std::vector<TrackDisabledRegion> regions);
    const std::vector<TrackDisabledRegion>& webcamHiddenRegions() const { return m_webcamHiddenRegions; }
    void setWebcamHiddenRegions(std::vector<TrackDisabledRegion> regions);
    const std::optional<WebcamLayout>& webcamLayout() const { return m_webcamLayout; }
    void setWebcamLayout(std::optional<WebcamLayout> layout);

    bool isSystemAudioMuted(double time) const;
    bool isMicMuted(double time) const;

    // Mute regions of one track. Adding and moving store the normalised list (the new id
    // is selected even when normalising dropped it); deleting and clearing leave the rest
    // as it is and do nothing for an unknown id or an empty list. Adding and moving refuse
    // a time that is not finite. Each re-applies the mutes at the playhead.
    std::optional<QUuid> addMuteRegion(AudioTrack track, double start, double end);
    void updateMuteRegion(AudioTrack track, const QUuid& id, double start, double end);
    void deleteMuteRegion(AudioTrack track, const QUuid& id);
    void clearMuteRegions(AudioTrack track);
    std::optional<QUuid> addSystemAudioMuteRegion(double start, double end);
    std::optional<QUuid> addMicMuteRegion(double start, double end);
    void updateSystemAudioMuteRegion(const QUuid& id, double start, double end);
    void updateMicMuteRegion(const QUuid& id, double start, double end);
    void deleteSystemAudioMuteRegion(const QUuid& id);
    void deleteMicMuteRegion(const QUuid& id);
    void clearSystemAudioMuteRegions();
    void clearMicMuteRegions();

    // The same for the webcam-hidden regions, without the mutes.
    std::optional<QUuid> addWebcamHiddenRegion(double start, double end);
    void updateWebcamHiddenRegion(const QUuid& id, double start, double end);
    void deleteWebcamHiddenRegion(const QUuid& id);
    void clearWebcamHiddenRegions();
    // Shows or hides the whole webcam overlay; nothing without a webcam movie or when it
    // already is so (no layout counts as shown).
    void setWebcamVisible(bool visible, bool recordUndo);

    // A range of `length` (at least 0.1 s, at most the movie) centred on `time` (the
    // playhead when not finite) and kept inside the movie; none for a movie of 0.1 s or
    // less.
    std::optional<TimeSpan> rangeCentered(double time, double length) const;

    // ----- Colours ----------------------------------------------------------------------
    // A stored RGBA list as a colour for painting: with exactly four components, sRGB with
    // each clamped to 0…1 (a not-a-number component reads as 0); any other list gives
    // `fallback`. The views, the spans and the export share it.
    static QColor color(std::span<const double> rgba, const QColor& fallback);
    static QColor color(const CodableColor& rgba, const QColor& fallback);
    // An annotation's colour: the fallback where the stored one was unreadable.
    static QColor color(const std::optional<CodableColor>& rgba, const QColor& fallback);

    // ----- Chapters ---------------------------------------------------------------------
    // The palette an uncoloured chapter takes its colour from, by its start position.
    static const std::array<CodableColor, 8>& chapterPalette();
    // None for none or fewer than three components; otherwise four components clamped
    // into 0 ... 1, alpha 1 when there are three.
    static std::optional<CodableColor> normalizedChapterColor(const std::optional<std::vector<double>>& rgba);
    // The chapters as displayed: clipped, sorted, tiled over the whole movie without gaps
    // or overlaps, pieces of 0.001 s or less left out.
    std::vector<ChapterSegment> normalizedChapters() const;
    // The normalised chapters that are not skipped: what the export and the player's
    // chapter overlay show.
    std::vector<ChapterSegment> activeChapters() const;
    // The normalised chapter at `time` (clamped into the movie), or the last one ending
    // within 0.05 s of it; none for a time that is not finite.
    std::optional<ChapterSegment> chapter(double time) const;
    // The same over a list of normalised chapters kept by the caller, for a movie of
    // `duration` seconds: a view that looks the chapter up on every playback tick keeps the
    // list rather than tiling it again each time.
    static std::optional<ChapterSegment> chapter(const std::vector<ChapterSegment>& normalized, double time,
                                                 double duration);
    // Whether the chapter exists and is not the first in start order.
    bool canDeleteChapterMarker(const QUuid& id) const;
    // Its own title trimmed, else "Chapter" and its 1-based start position.
    QString chapterTitle(const ChapterSegment& chapter) const;
    // Its own colour normalised, else its palette colour.
    CodableColor chapterColor(const ChapterSegment& chapter) const;
    // Splits the first chapter that `time` lies more than 0.05 s inside (or, without
    // chapters, the whole movie in two) and selects the later piece. Refuses, beeping when
    // asked, at a time within 0.05 s of the movie's ends or of every chapter's edges.
    bool splitChapter(double time, bool beepOnFailure);
    // Splits the chapter with the id at `time` clamped into the movie, or at its midpoint
    // when asked or when `time` lies too near its edges.
    bool splitChapter(const QUuid& id, double time, bool atMidpoint, bool beepOnFailure);
    // The timeline's split command: at the playhead, else the selected chapter or the one
    // under the playhead at their midpoint, else the first chapter or the whole movie.
    bool splitChapterAtPlayhead();
    // Gives the chapter's time to the one before it in start order; beeps for the first
    // chapter or an unknown id.
    bool deleteChapterMarker(const QUuid& id);
    // The end of a chapter's drag: the range clamped into the movie, at least 0.1 s; no
    // undo step (the dragging view records it).
    void updateChapterRange(const QUuid& id, double start, double end);
    // Moves the boundary before (leading) or after the chapter, keeping both chapters at
    // least 0.1 s long, and selects it; no undo step.
    bool moveChapterEdge(const QUuid& id, bool leading, double time);
    // The first 80 user-perceived characters, not trimmed; empty or none clears the title.
    // Beeps for an unknown id.
    void renameChapter(const QUuid& id, const std::optional<QString>& title);
    // Titles the chapters "<base> 1", "<base> 2", … in start order; a blank base clears.
    void renameChapters(const std::vector<QUuid>& ids, const std::optional<QString>& title);
    void setChapterSkipped(const QUuid& id, bool skipped);
    void setChaptersSkipped(const std::vector<QUuid>& ids, bool skipped);
    // The colour normalised; none clears it. A colour with a non-finite component is
    // refused.
    void setChapterColor(const QUuid& id, const std::optional<std::vector<double>>& rgba);
    void setAllChapterColors(const std::optional<std::vector<double>>& rgba);
    // Gives a movie longer than 0.05 s at least one recording segment and one chapter
    // (one per segment when there are segments); run while opening.
    void ensureDefaultSegmentsAndChapters();

    // ----- Timeline annotations ---------------------------------------------------------
    // A range of `length` (0.1 s at least, NaN counting as 0.1) from the playhead, starting
    // no later than 0.1 s before the end and cut at it; none when shorter than 0.1 s.
    std::optional<TimeSpan> rangeAtPlayhead(double length) const;
    // Adds the tool's default annotation, 5 s from the playhead and centred on `position`
    // (fractions of the frame, clamped into it), and selects it. The chapter and
    // selection tools clear the selection and add nothing; tools without video annotations
    // add nothing.
    std::optional<RegionRef> addAnnotation(ToolKind tool, QPointF position);
    // The tool's annotation with the current tool style, its rectangle centred on
    // `position` and pushed inside the frame.
    AnnotationRegion makeDefaultAnnotation(ToolKind tool, QPointF position, double start, double end) const;
    // Appends as given, one undo step, and selects it.
    void appendAnnotation(const AnnotationRegion& annotation);
    // Removes every annotation with the id; records its undo step and arms the autosave
    // even when none has it.
    void deleteAnnotation(const QUuid& id);
    // Copies the image file into the asset folder, unchanged, and adds it as an image
    // annotation 5 s from the playhead; false, with nothing added, when the movie is too
    // short, the file is refused, or the copy fails (logged).
    bool importImageAnnotation(const QString& path);
    // The file's bytes when it can be an image annotation: a png, jpg, jpeg or webp file
    // of at most 10,000,000 bytes whose contents are that format and decode. Otherwise
    // none, with a warning naming the file.
    static std::optional<QByteArray> validateImageAnnotationAsset(const QString& path);

    // ----- Deleting and resetting --------------------------------------------------------
    // Puts the regions, track switches, segment switches, webcam visibility and effect
    // settings back to a new editor's values in one undo step; chapters, the background
    // colour, the selection, the playhead and the tool style stay.
    void resetAllEdits();
    // Deletes the selected region with its kind's operation, then clears the selection.
    void deleteSelectedRegion();

    // ----- Background and canvas ------------------------------------------------------
    bool showBackground() const { return m_showBackground; }
    void setShowBackground(bool show);
    // The effects panel's background switch: turning a bare background on (no padding, no
    // canvas ratio, no gradient) gives it a padding of 32 first.
    void switchBackground(bool on);
    const QColor& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    double backgroundPadding() const { return m_backgroundPadding; }
    void setBackgroundPadding(double padding);
    double backgroundCornerRadius() const { return m_backgroundCornerRadius; }
    void setBackgroundCornerRadius(double radius);
    bool showShadow() const { return m_showShadow; }
    void setShowShadow(bool show);
    double shadowIntensity() const { return m_shadowIntensity; }
    void setShadowIntensity(double intensity);
    std::optional<double> canvasAspectRatio() const { return m_canvasAspectRatio; }
    void setCanvasAspectRatio(std::optional<double> ratio);
    const std::optional<GradientFill>& wallpaperGradient() const { return m_wallpaperGradient; }
    void setWallpaperGradient(std::optional<GradientFill> gradient);
    std::optional<QRectF> cropRect() const { return m_cropRect; }
    void setCropRect(std::optional<QRectF> rect);
    bool cropAspectLocked() const { return m_cropAspectLocked; }
    void setCropAspectLocked(bool locked);
    double motionBlurAmount() const { return m_motionBlurAmount; }
    void setMotionBlurAmount(double amount);

    // ----- Export settings ------------------------------------------------------------
    std::optional<int> exportFps() const { return m_exportFps; }
    void setExportFps(std::optional<int> fps);
    std::optional<int> exportResolutionHeight() const { return m_exportResolutionHeight; }
    void setExportResolutionHeight(std::optional<int> height);
    bool showChapterProgressBar() const { return m_showChapterProgressBar; }
    void setShowChapterProgressBar(bool show);
    // The text of the last failed export; written by the export.
    const std::optional<QString>& lastExportFailureMessage() const { return m_lastExportFailureMessage; }
    void setLastExportFailureMessage(std::optional<QString> message) { m_lastExportFailureMessage = std::move(message); }

    // ----- Export ---------------------------------------------------------------------
    // Renders the current edit into an MPEG-4 movie at `destination`, replacing a file
    // there; the progress (0...1) and the cancellation query are called on the GUI thread
    // while it runs. Reads the editor when it starts (waiting for the cursor telemetry
    // first when the trail or ripples need it), and afterwards sets
    // lastExportFailureMessage for a failure the user can act on. Finishes on the GUI
    // thread; the editor may be gone by then.
    QFuture<ExportOutcome> exportVideo(const QString& destination, std::function<void(double)> progress = {},
                                       std::function<bool()> isCancelled = {});
    // Exports into a new working folder as "<movie name>-edited.mp4" and puts that file on
    // the clipboard.
    QFuture<ExportOutcome> copyEditedVideo(std::function<void(double)> progress = {},
                                           std::function<bool()> isCancelled = {});
    // The webcam movie as the export lays it over the picture, checked before the pass.
    struct WebcamExportSource {
        QString path;
        WebcamLayout layout;
        // Its length in seconds (the editor's duration when the movie does not say).
        double length = 0;
        QSize naturalSize;
    };
    // The single pass: `watermark` burns in the watermark; with `webcam` the webcam movie is
    // composed into the same frames (the pass is then named "webcam composition").
    QFuture<ExportOutcome> runExport(const QString& destination, std::function<void(double)> progress,
                                     std::function<bool()> isCancelled, bool watermark,
                                     std::optional<WebcamExportSource> webcam = std::nullopt);
    // The export with the webcam overlay: a working folder for its lifetime, the webcam
    // movie checked (progress 0.2), then one pass that writes the destination (0.2 + 0.8 x
    // its fraction; 1.0 once the movie is in place).
    QFuture<ExportOutcome> runWebcamExport(const WebcamLayout& layout, const QString& destination,
                                           std::function<void(double)> progress, std::function<bool()> isCancelled,
                                           bool watermark);
    // What an export needs to know of its source movie.
    struct ExportSourceFacts {
        QSize naturalSize;
        double nominalFrameRate = 0;
        double length = 0;
        std::vector<media::AudioTrackInfo> audioTracks;
    };
    // Why no job could be made: the edit leaves nothing, or (`webcamTimeline`) the
    // webcam's own timeline cannot be laid.
    struct ExportJobFailure {
        Error error;
        bool webcamTimeline = false;
    };
    // The export of the current edit for a source with `facts`: its composition, frame
    // settings, size, rate, sound and webcam. GUI thread.
    std::expected<VideoExportJob, ExportJobFailure> makeExportJob(const ExportSourceFacts& facts, const QString& destination,
                                                                  bool watermark,
                                                                  const std::optional<WebcamExportSource>& webcam) const;
    // The source's audio tracks to export, in role order, with the role each plays.
    struct ExportAudioSource {
        media::AudioTrackRole role = media::AudioTrackRole::microphone;
        media::AudioTrackInfo track;
    };
    std::vector<ExportAudioSource> exportAudioSources(const std::vector<media::AudioTrackInfo>& tracks) const;
    // The speed slices of one kept range.
    std::vector<VideoExportSpeedSlice> speedSlices(double start, double end) const;
    // What the export lays onto its timeline from the current edit, for a movie
    // `movieLength` seconds long: the kept ranges and the normalised speed regions.
    VideoExportCompositionInputs exportCompositionInputs(double movieLength) const;
    // Everything the compositor needs, taken from the current state: what the export
    // captures when it starts and what the preview draws with. `sourceSize` is the
    // upright size of the source's frames; GUI thread (it reads the palette's accent).
    // With `webcam`, the overlay's place, shape and mask for the render size. The
    // watermark stands above the chapter bar as the frame draws it.
    SharedFrameSettings makeFrameSettings(QSizeF sourceSize, bool watermark, const WebcamLayout* webcam = nullptr) const;
    // The chapters the export burns in: none when the bar is hidden.
    std::vector<VideoChapterExportSegment> chapterExportSegments() const;
    // Whether any frame effect asks for the compositor.
    bool exportNeedsRendering() const;
    // The output's frames per second for a source of `nominalRate`.
    int exportFrameRate(double nominalRate) const { return vesk::exportFrameRate(m_exportFps, nominalRate); }
    // The canvas inputs of the current state for a source of `sourceSize`.
    ExportCanvasInputs exportCanvasInputs(QSizeF sourceSize) const;
    // What the effects panel shows: the output size at `resolutionHeight`, the output's
    // length and its estimated size in bytes; none where an input is missing.
    std::optional<QSizeF> exportDimensions(std::optional<int> resolutionHeight) const;
    std::optional<double> exportedDuration() const;
    // The estimate is measured (VideoExportSizeEstimator): none until the measurement for
    // the current settings came, which exportEstimateChanged announces. Asking for it
    // starts that measurement, half a second after the settings last changed.
    std::optional<std::int64_t> estimatedExportFileSize() const;
    static QRectF webcamOverlayRect(const WebcamLayout& layout, double canvasWidth, double canvasHeight) {
        return vesk::webcamOverlayRect(layout, canvasWidth, canvasHeight);
    }
    // The canvas of the webcam pass from the movie's own track (1280 x 720 when it cannot
    // be read), off the GUI thread.
    QFuture<QSizeF> exportRenderSizeForWebcamPass() const;

    // ----- Cursor and click effects ---------------------------------------------------
    bool showCursorTrail() const { return m_showCursorTrail; }
    void setShowCursorTrail(bool show);
    double cursorTrailWindowSec() const { return m_cursorTrailWindowSec; }
    void setCursorTrailWindowSec(double seconds);
    double cursorTrailWidth() const { return m_cursorTrailWidth; }
    void setCursorTrailWidth(double width);
    const CodableColor& cursorTrailColorRGBA() const { return m_cursorTrailColorRGBA; }
    void setCursorTrailColorRGBA(const CodableColor& color);
    bool showClickRipple() const { return m_showClickRipple; }
    void setShowClickRipple(bool show);
    double clickRippleDurationSec() const { return m_clickRippleDurationSec; }
    void setClickRippleDurationSec(double seconds);
    double clickRippleRadiusPx() const { return m_clickRippleRadiusPx; }
    void setClickRippleRadiusPx(double radius);
    const CodableColor& clickRippleColorRGBA() const { return m_clickRippleColorRGBA; }
    void setClickRippleColorRGBA(const CodableColor& color);

    // ----- Annotation tool style (neither saved nor undone) ---------------------------
    ToolKind currentTool() const { return m_currentTool; }
    void setCurrentTool(ToolKind tool);
    const CodableColor& annotationToolColorRGBA() const { return m_annotationToolColorRGBA; }
    void setAnnotationToolColorRGBA(const CodableColor& color);
    double annotationToolLineWidth() const { return m_annotationToolLineWidth; }
    void setAnnotationToolLineWidth(double width);
    ArrowLineStyle annotationToolLineStyle() const { return m_annotationToolLineStyle; }
    void setAnnotationToolLineStyle(ArrowLineStyle style);
    ArrowHeadStyle annotationToolArrowHeadStyle() const { return m_annotationToolArrowHeadStyle; }
    void setAnnotationToolArrowHeadStyle(ArrowHeadStyle style);
    const CodableColor& annotationHighlightColorRGBA() const { return m_annotationHighlightColorRGBA; }
    void setAnnotationHighlightColorRGBA(const CodableColor& color);

    // ----- Loads --------------------------------------------------------------------------
    // The movie's facts (frame rate, display size, audio tracks), read off the GUI thread
    // and published when known.
    void loadSourceTrackMetadata();
    // (Re)starts the read of the cursor telemetry beside the movie; a missing file leaves
    // the lists as they are. The future finishes once the lists are stored (or the read
    // found nothing); the export waits for it.
    QFuture<void> loadCursorTelemetry();
    QFuture<void> cursorTelemetryLoad() const { return m_telemetryFuture; }
    static CursorTelemetry readCursorTelemetry(const QString& path) { return CursorTelemetry::read(path); }
    // Stores both lists, tells observers (cursorTelemetryChanged) and logs when either
    // has samples.
    void applyCursorTelemetry(std::vector<CursorPoint> points, std::vector<CursorPoint> clicks);
    // Ascending by time.
    const std::vector<CursorPoint>& cursorPoints() const { return m_cursorPoints; }
    const std::vector<CursorPoint>& cursorClicks() const { return m_cursorClicks; }
    // (Re)starts the waveform read; a failure is logged and keeps the waveforms.
    void loadAudioWaveforms();
    void applyAudioWaveforms(media::AudioWaveformSampler::Waveforms waveforms);
    // The webcam movie's player, muted, following the main player's rate and re-aligned
    // when it drifts more than 0.05 s away; nothing without a webcam movie.
    void setUpWebcamPlayer();
    void mirrorWebcamRate(float rate);
    void correctWebcamDrift(double time);

    // ----- Frame grab ---------------------------------------------------------------------
    // The frame of the source movie at `time` (clamped into the movie; a negative or NaN
    // time gives 0), decoded exactly, upright and at full size, off the GUI thread. None,
    // with an error logged, when it cannot be decoded. Always completes.
    QFuture<std::optional<QImage>> extractFrameForOCR(double time) const;

    // ----- Selection ------------------------------------------------------------------
    const std::optional<RegionRef>& selectedRegionId() const { return m_selectedRegionId; }
    // Stores and publishes, then switches the overlay's tool to the one that edits the
    // selected kind (none keeps the tool). No autosave, no undo step.
    void setSelectedRegionId(std::optional<RegionRef> selection);

    // ----- History --------------------------------------------------------------------
    VideoSnapshot makeSnapshot() const;
    // Records `before` as the newest undo step (dropping the oldest past 50) and empties
    // the redo history.
    void pushUndo(VideoSnapshot before);
    void undo();
    void redo();
    // Oldest first.
    const std::vector<VideoSnapshot>& undoStack() const { return m_undoStack; }
    const std::vector<VideoSnapshot>& redoStack() const { return m_redoStack; }
    // The state last saved or opened; the editor has unsaved edits when it differs.
    const std::optional<VideoSnapshot>& cleanFingerprint() const { return m_cleanFingerprint; }
    bool hasUnsavedEdits() const { return m_cleanFingerprint && !(*m_cleanFingerprint == makeSnapshot()); }

    // ----- Autosave and saving --------------------------------------------------------
    // Arms (or re-arms) the one-shot autosave, unless suppressed, without a target or
    // inside a batch of writes.
    void scheduleAutosave();
    // Disarms the autosave and forgets the pending change (and a failed write's retry):
    // what the user chose to discard is not written.
    void cancelPendingAutosave();
    // Writes a pending change now, and the edits of a failed write again. A failure is
    // logged and signalled (autosaveFailed), and leaves the edits unwritten for the next
    // flush. True when nothing is left unwritten.
    bool flushAutosave();
    // The last autosave failed and its edits are neither written nor discarded yet.
    bool hasUnwrittenEdits() const { return m_autosaveFailed; }
    // Writes the whole state to the autosave target, then removes image-annotation files
    // nothing refers to and takes the state as clean. Does nothing, successfully, while
    // suppressed or without a target. Fails with the document writer's error, leaving
    // the previous file and the clean state as they were.
    Result<void> saveProject();
    // The project document of the current state, as saveProject writes it.
    VeskVideoDocument projectDocument() const;
    bool isAutosavePending() const { return m_autosavePending; }
    // Set by the application shell around an export: nothing is armed or saved meanwhile.
    bool isAutosaveSuppressed() const { return m_autosaveSuppressed; }
    void setAutosaveSuppressed(bool suppressed) { m_autosaveSuppressed = suppressed; }

    const ProjectFiles& projectFiles() const { return m_projectFiles; }
    // For the opening of a recording only.
    void setProjectFiles(ProjectFiles files) { m_projectFiles = std::move(files); }

    // ----- Image-annotation files -----------------------------------------------------
    // The folder of the editor's image-annotation files: the project file's folder when
    // the editor has one, else the movie's folder when the movie lies in the library,
    // else the transient asset folder (created here, errors ignored), else the movie's
    // folder.
    QString annotationAssetDirectory() const;
    // The base of image-annotation file names: the project file's name, else the
    // movie's, without extension.
    QString projectBaseName() const;
    // The transient asset folder called `name` under the cache folder; none for an empty
    // or unsafe name. Creates nothing.
    static std::optional<QString> transientAssetDirectory(const QString& name);
    // Removes from the asset folder the files named exactly as imports name them for this
    // project that neither the annotations nor any undo or redo snapshot refer to.
    void pruneImageAnnotationAssets();
    // The file names image annotations refer to, in the regions and in every undo and redo
    // snapshot: each trimmed and cut to its last path component.
    QSet<QString> referencedImageAnnotationNames() const;
    // The picture of an image annotation for the export: the file of the name's last path
    // component directly inside `assetDirectory` (links leading out refused), validated and
    // decoded; Format_ARGB32_Premultiplied. None for a missing name or folder, or a file
    // that fails any step.
    static std::optional<QImage> loadImageAnnotationImage(const std::optional<QString>& fileName,
                                                          const std::optional<QString>& assetDirectory);
    // The pictures of the annotation regions for the export, drawn once: text, image
    // (a grey crossed placeholder when its file cannot be used), arrow, line, callout,
    // shape and highlight; spotlights and empty texts get none. A later region with the
    // same id replaces an earlier one.
    // A callout's body, the tip of its tail and the tail's base on a canvas of `width` x
    // `height` (y-up pixels), for a direction 0 upRight, 1 upLeft, 2 downRight, 3 downLeft.
    struct CalloutGeometry {
        QRectF body;
        QPointF tailTip;
        QPointF tailBase;
    };
    static CalloutGeometry calloutGeometry(double width, double height, int direction);
    static AnnotationImages renderAnnotationImages(const std::vector<AnnotationRegion>& regions,
                                                   const std::optional<QString>& assetDirectory);

signals:
    void playheadPositionChanged();
    void isPlaybackPlayingChanged();
    void isPlaybackAtEndChanged();
    void trimRegionsChanged();
    void speedRegionsChanged();
    void currentToolChanged();
    void annotationToolColorRGBAChanged();
    void annotationToolLineWidthChanged();
    void annotationToolLineStyleChanged();
    void annotationToolArrowHeadStyleChanged();
    void annotationHighlightColorRGBAChanged();
    void annotationRegionsChanged();
    void recordingSegmentsChanged();
    void chapterSegmentsChanged();
    void hasAudioTrackChanged();
    void sourceFrameRateChanged();
    void sourceVideoSizeChanged();
    void hasSeparateAudioTracksChanged();
    void systemAudioWaveformChanged();
    void micAudioWaveformChanged();
    void systemAudioTrackEnabledChanged();
    void systemAudioMuteRegionsChanged();
    void micTrackEnabledChanged();
    void micMuteRegionsChanged();
    void webcamHiddenRegionsChanged();
    void webcamLayoutChanged();
    void showBackgroundChanged();
    void backgroundColorChanged();
    void backgroundPaddingChanged();
    void backgroundCornerRadiusChanged();
    void showShadowChanged();
    void shadowIntensityChanged();
    void canvasAspectRatioChanged();
    void wallpaperGradientChanged();
    void cropRectChanged();
    void cropAspectLockedChanged();
    void motionBlurAmountChanged();
    void exportFpsChanged();
    void exportResolutionHeightChanged();
    void showChapterProgressBarChanged();
    void showCursorTrailChanged();
    void cursorTrailWindowSecChanged();
    void cursorTrailWidthChanged();
    void cursorTrailColorRGBAChanged();
    void showClickRippleChanged();
    void clickRippleDurationSecChanged();
    void clickRippleRadiusPxChanged();
    void clickRippleColorRGBAChanged();
    void selectedRegionIdChanged();
    // The cursor telemetry was stored.
    void cursorTelemetryChanged();
    // Follows every published change.
    void changed();
    // A measured size estimate for the current settings came.
    void exportEstimateChanged();
    // An autosave could not write the project: the edits stay unwritten (and unsaved)
    // and every later flush tries them again, until a write succeeds or they are
    // discarded.
    void autosaveFailed(const vesk::Error& error);

private:
    using Notify = void (VideoEditorVM::*)();
    // What a write sets off after it has been published.
    enum class AfterWrite { nothing, autosave, autosaveAndTrackMutes };

    // The one store of every published property: store, notify, then the change
    // handling. Values of the edit state holding a non-finite number are refused (false).
    template <typename T, typename V>
    bool publish(T& field, V&& value, Notify notify, AfterWrite after);

    // Raises the autosave suspension for its lifetime: writes made meanwhile arm nothing.
    class AutosaveSuspension {
    public:
        explicit AutosaveSuspension(VideoEditorVM& model) : m_model(model) { ++m_model.m_autosaveSuspensionDepth; }
        ~AutosaveSuspension() { --m_model.m_autosaveSuspensionDepth; }
        AutosaveSuspension(const AutosaveSuspension&) = delete;
        AutosaveSuspension& operator=(const AutosaveSuspension&) = delete;

    private:
        VideoEditorVM& m_model;
    };

    void installPlaybackTimeObserver();
    void observePlaybackRate();
    void observePlaybackEnd();
    void stopPlayback();
    // Sets both players to the rate of `time` while they play.
    void followPlaybackSpeed(double time);

    void recordUndoStep() { pushUndo(makeSnapshot()); }
    void stepHistory(bool undo);
    void apply(const VideoSnapshot& snapshot);
    void select(RegionKind kind, const QUuid& id) { setSelectedRegionId(RegionRef{kind, id}); }
    void selectedRegionIdDidChange(const std::optional<RegionRef>& selection);
    void beep();

    // Opening.
    void applyDocument(const VeskVideoDocument& document);
    // Sets the unreadable project file aside before the first write over it.
    Result<void> setUnreadableTargetAside();
    // The release's removal of the transient asset folder: detached, failures dropped.
    void trashTransientAssetsSilently();
    // Chapters.
    double clampedToMovie(double time) const;
    void splitChapterAtIndex(std::size_t index, double time);
    // Annotations: a range of `length` from the playhead for a new annotation.
    std::optional<TimeSpan> newAnnotationRange(double length) const;

    // The state conversions that the snapshot and the project file share, so a saved
    // editor always counts as clean.
    CodableColor backgroundColorComponents() const;
    std::optional<GradientFillPayload> wallpaperGradientPayload() const;

    // The three disabled-region lists share their operations: a track names its mute
    // list (whose changes re-apply the player's mute), none the webcam-hidden list.
    std::optional<QUuid> addDisabledRegion(std::optional<AudioTrack> track, double start, double end);
    void updateDisabledRegion(std::optional<AudioTrack> track, const QUuid& id, double start, double end);
    void deleteDisabledRegion(std::optional<AudioTrack> track, const QUuid& id);
    void clearDisabledRegions(std::optional<AudioTrack> track);
    void storeDisabledRegions(std::optional<AudioTrack> track, std::vector<TrackDisabledRegion> regions);
    const std::vector<TrackDisabledRegion>& disabledRegionsOf(std::optional<AudioTrack> track) const;

    // Fixed.
    const QString m_sourcePath;
    const double m_duration;
    // Found while opening, after the project is known.
    std::optional<QString> m_webcamPath;
    VideoEditorServices m_services;
    std::unique_ptr<media::IPlayer> m_player;
    std::unique_ptr<media::IPlayer> m_webcamPlayer;

    // Playback.
    double m_playheadPosition = 0;
    bool m_isPlaybackPlaying = false;
    bool m_isPlaybackAtEnd = false;
    media::TimeObserverToken m_timeObserver;
    media::TimeObserverToken m_webcamDriftObserver;

    // Regions.
    std::vector<TrimRegion> m_trimRegions;
    std::vector<SpeedRegion> m_speedRegions;
    std::vector<AnnotationRegion> m_annotationRegions;
    std::vector<RecordingSegment> m_recordingSegments;
    std::vector<ChapterSegment> m_chapterSegments;

    // Annotation tool style.
    ToolKind m_currentTool = ToolKind::selection;
    CodableColor m_annotationToolColorRGBA{1.0, 0.86, 0.2, 1.0};
    double m_annotationToolLineWidth = 14;
    ArrowLineStyle m_annotationToolLineStyle = ArrowLineStyle::solid;
    ArrowHeadStyle m_annotationToolArrowHeadStyle = ArrowHeadStyle::end;
    CodableColor m_annotationHighlightColorRGBA{1.0, 0.86, 0.2, 0.42};
    std::optional<QString> m_lastExportFailureMessage;

    // Facts about the movie.
    bool m_hasAudioTrack = false;
    double m_sourceFrameRate = 0;
    QSizeF m_sourceVideoSize{0, 0};
    bool m_hasSeparateAudioTracks = false;
    std::optional<media::AudioWaveform> m_systemAudioWaveform;
    std::optional<media::AudioWaveform> m_micAudioWaveform;

    // Audio tracks and webcam.
    bool m_systemAudioTrackEnabled = true;
    std::vector<TrackDisabledRegion> m_systemAudioMuteRegions;
    bool m_micTrackEnabled = true;
    std::vector<TrackDisabledRegion> m_micMuteRegions;
    std::vector<TrackDisabledRegion> m_webcamHiddenRegions;
    std::optional<WebcamLayout> m_webcamLayout;

    // Background, canvas, export settings and effects.
    bool m_showBackground = false;
    QColor m_backgroundColor = QColor(0, 0, 0);
    double m_backgroundPadding = 0;
    double m_backgroundCornerRadius = 0;
    bool m_showShadow = false;
    double m_shadowIntensity = 0.5;
    std::optional<double> m_canvasAspectRatio;
    std::optional<GradientFill> m_wallpaperGradient;
    std::optional<QRectF> m_cropRect;
    bool m_cropAspectLocked = false;
    double m_motionBlurAmount = 0;
    std::optional<int> m_exportFps;
    std::optional<int> m_exportResolutionHeight;
    bool m_showChapterProgressBar = true;
    bool m_showCursorTrail = false;
    double m_cursorTrailWindowSec = 0.5;
    double m_cursorTrailWidth = 10;
    CodableColor m_cursorTrailColorRGBA{1.0, 0.9, 0.3, 0.9};
    bool m_showClickRipple = false;
    double m_clickRippleDurationSec = 0.6;
    double m_clickRippleRadiusPx = 40;
    CodableColor m_clickRippleColorRGBA{1.0, 0.3, 0.3, 0.85};

    // Selection and history.
    std::optional<RegionRef> m_selectedRegionId;
    std::vector<VideoSnapshot> m_undoStack;
    std::vector<VideoSnapshot> m_redoStack;
    std::optional<VideoSnapshot> m_cleanFingerprint;

    // Loads: each running load's stop request; a new load and the release stop the last.
    std::stop_source m_telemetryLoad{std::nostopstate};
    QFuture<void> m_telemetryFuture;
    std::stop_source m_waveformLoad{std::nostopstate};
    std::vector<CursorPoint> m_cursorPoints;
    std::vector<CursorPoint> m_cursorClicks;

    // Autosave.
    ProjectFiles m_projectFiles;
    // The autosave target exists but could not be read; it is set aside before anything
    // is written over it.
    bool m_autosaveTargetUnreadable = false;
    bool m_autosavePending = false;
    // The last autosave failed and nothing has written or discarded its edits since.
    bool m_autosaveFailed = false;
    int m_autosaveSuspensionDepth = 0;
    bool m_autosaveSuppressed = false;
    std::unique_ptr<Timer> m_autosaveTimer;
    // Measures the export's size for the effects panel; a cache the const estimate fills,
    // for the settings of the newest key (a new key is a new generation).
    std::unique_ptr<VideoExportSizeEstimator> m_sizeEstimator;
    struct ExportEstimateKey {
        VideoSnapshot edit;
        QSizeF sourceSize;
        double sourceFrameRate = 0;
        double duration = 0;
        bool watermark = false;
        bool operator==(const ExportEstimateKey&) const = default;
    };
    mutable std::optional<ExportEstimateKey> m_estimateKey;
    mutable quint64 m_estimateGeneration = 0;
    // Settings change in bursts (a drag, a slider): the measurement starts once they
    // have rested for a moment.
    std::unique_ptr<Timer> m_estimateTimer;
    void startExportEstimate();
};

} // namespace vesk
