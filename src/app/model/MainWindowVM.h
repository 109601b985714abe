#pragma once

#include "app/model/EditorMode.h"
#include "export/ExportOutcome.h"
#include "capture/CaptureHost.h"
#include "editor/canvas/MainWindowPort.h"
#include "export/ImageExportFormat.h"
#include "export/pixels/ImageOutputScale.h"
#include "library/HistoryEntry.h"
#include "media/IPlayer.h"

#include <QFuture>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class Beeper;
class Cfg;
class EditorVM;
struct Error;
class ExportedFilePicker;
class HistoryStore;
class MainWindowAlerts;
class MainWindowHost;
class MainWindowPanels;
class PreparedImageCopy;
class ImageExportPanelModel;
struct ImageExportPanelSetup;
class SteadyClock;
class ThumbnailSink;
class Timer;
class TimerFactory;
class VideoEditorVM;
struct VideoEditorServices;
class VideoStore;

// The one model behind the main window: what the window edits (an image, a recording,
// a recording being opened, or nothing), which library entry is on screen and which file
// it came from, the hand-off of captures with the window stepping aside, the opening of
// library entries, the autosave of image projects, deletion, and the loading of
// recordings. The window, its toolbar and the thumbnail strip only observe it and call
// its operations. GUI thread only; no widgets: the window, the alerts, the open panel and
// the thumbnail cache are reached through small interfaces the application installs.
class MainWindowVM final : public MainWindowPort, public CaptureHost {
    Q_OBJECT

public:
    // The image autosave writes this long after the last change of a burst.
    static constexpr std::chrono::milliseconds kAutosaveDelay{1500};
    // A copy of the image on screen is made ready this long after its last change, so
    // that Copy finds its PNG encoded already.
    static constexpr std::chrono::milliseconds kCopyPreparationDelay{400};
    // While a project cannot be written, the write is tried again this often.
    static constexpr std::chrono::seconds kAutosaveRetryInterval{10};
    // Largest image file the loader reads.
    static constexpr qint64 kMaxImageFileBytes = 268'435'456;

    struct Services {
        HistoryStore& store;
        Cfg& cfg;
        VideoStore& videos;
        SteadyClock& clock;
        TimerFactory& timers;
        Beeper& beeper;
        // Opens the player of a recording shown in the video editor.
        media::PlayerFactory players;
    };

    // The application's model over the shared library, settings, clock and beeper, made
    // on first use and kept for the whole run.
    static MainWindowVM& shared();

    // Starts the removal of the transient video assets, observes trimmed images and the
    // library list; on a later turn of the event loop the newest entry that can be opened
    // without asking is opened, unless something else was put on screen first.
    explicit MainWindowVM(Services services, QObject* parent = nullptr);
    ~MainWindowVM() override;

    // The window and the dialogs, installed by the application (not owned). Without a
    // window the capture roads only change the model; without alerts their texts go to
    // the log and a prompt counts as cancelled; without the open panel an entry that
    // needs it is not opened.
    void setWindowHost(MainWindowHost* host) { m_host = host; }
    void setAlerts(MainWindowAlerts* alerts) { m_alerts = alerts; }
    MainWindowAlerts* alerts() const { return m_alerts; }
    void setFilePicker(ExportedFilePicker* picker) { m_picker = picker; }
    // The save and open panels; without them Save As and the open commands log that
    // they cannot ask and do nothing.
    void setPanels(MainWindowPanels* panels) { m_panels = panels; }
    MainWindowPanels* panels() const { return m_panels; }
    void setThumbnails(ThumbnailSink* thumbnails) { m_thumbnails = thumbnails; }

    // ----- Published state (modeChanged and the other signals of the port) ----------
    // What the window edits; the mode owns the editor in it.
    const EditorMode& editorMode() const { return m_mode; }
    MainWindowMode mode() const override { return modeKindOf(m_mode); }
    std::optional<QString> currentEntryId() const override { return m_currentEntryId; }
    // The file the entry on screen was opened from: its library file, or its approved
    // Save As copy when the library file is gone; the movie for one from outside.
    std::optional<QString> currentEntryFileURL() const override { return m_currentEntryFileURL; }
    // Where the image (or recording) on screen was last exported with Save As.
    std::optional<QString> userSavedURL() const override { return m_userSavedURL; }
    void setUserSavedURL(std::optional<QString> path);
    // The approved Save As copy of the entry on screen, as the library resolves it.
    std::optional<QString> approvedSaveTargetURL() const override { return m_approvedSaveTargetURL; }
    // The copy of the current media already told the user why it failed; the canvas
    // container's "Nothing to copy" notice takes the flag instead of showing itself.
    bool copyFailureReported() const override { return m_copyFailureReported; }
    void setCopyFailureReported(bool reported) override;
    bool isShowingVideo() const { return m_isShowingVideo; }

    // ----- Commands of the canvas -----------------------------------------------------
    // Save, Save As of the image, and Copy (below).
    void saveCurrentMedia() override { save(); }
    void saveAsCurrentImage() override { saveAsImage(); }
    void saveAsCurrentMedia() override { saveAs(); }
    bool copyCurrentMedia() override;
    // The trim dialog for the movie of the recording on screen, once its duration is
    // read; nothing for anything else, nor for a movie of no length.
    void trimCurrentVideo() override;
    // The movie of the recording on screen (not the edit) as an animated GIF: a save
    // panel in the movie's folder, the GIF options and the conversion, then the GIF shown
    // in the file manager, or "Export failed".
    void exportCurrentVideoAsGIF() override;

    // The trim dialog of a movie (its path and length in seconds), installed by the
    // application with the recording road. Without one, Trim Video is not offered.
    using TrimDialogPresenter = std::function<void(const QString& moviePath, double duration)>;
    void setTrimDialogPresenter(TrimDialogPresenter presenter) { m_trimDialog = std::move(presenter); }
    bool canTrimVideo() const { return static_cast<bool>(m_trimDialog); }

    // ----- Save As of the open image --------------------------------------------------
    // Save As of what is on screen: the image's save panel, the recording's ".mp4" panel;
    // nothing while a recording loads or nothing is shown.
    void saveAs();
    // Commits a typed output size, then shows the image's save panel. The file chosen
    // (never inside the library) gets the watermarked image, the library keeps the
    // project beside its own file naming the copy, and the copy becomes the entry's save
    // target and this editor's approved file.
    void saveAsImage();

    // The approval of the last Save As: the editor it was made for (identity is the
    // pointer; it ends with the editor), the file with its links resolved, and the file
    // and options of the last successful write to it. In memory only.
    std::shared_ptr<QObject> approvedExportOwner() const { return m_approvedExportOwner.lock(); }
    const std::optional<QString>& approvedExportURL() const { return m_approvedExportURL; }
    const ApprovedImageExportOptions& approvedExportOptions() const { return m_approvedExportOptions; }
    // Records `url` as approved for `owner`; the options are dropped unless it was the
    // approved file already. The library's authorisation of the file for the entry is
    // written only once the file exists (recordImageSaveAs).
    void approveExportTarget(const std::shared_ptr<QObject>& owner, const QString& url);
    bool isApprovedExportTarget(const QObject* owner, const QString& url) const;

    // The project of the image on screen: beside the entry's library file, else the
    // autosave target (none for an image without an entry or target).
    std::optional<QString> localProjectSidecarURL() const;
    // Where a Save As panel opens: the preferred file's folder, else the fallback folder,
    // else the folder of the last Save As while it exists outside the library, else the
    // Desktop, else home.
    QString saveAsDirectory(const std::optional<QString>& preferredFile, const std::optional<QString>& fallbackFolder) const;
    // Stores the folder of `file` as the last Save As folder when `succeeded`.
    void rememberSaveAsFolder(const QString& file, bool succeeded = true);
    void showOutsideLibraryAlert();
    // "Save failed" with `text`, or the default advice without one.
    void showSaveFailedAlert(const std::optional<QString>& text = std::nullopt);

    // ----- Save -----------------------------------------------------------------------
    // Writes the image again to the file this editor's Save As approved, with the same
    // options and no panel, or renders the recording again to its approved movie; the
    // panel instead when there is no such approval or file.
    void save();

    // ----- Save As of entries not on screen --------------------------------------------
    // Whether the strip offers Save As for `entry`: images and recordings alike.
    bool canSaveAsEntry(const HistoryEntry& entry) const;
    // The strip's Save As: the entry on screen through saveAs, another entry through
    // saveAsImageEntry or saveAsVideoEntry.
    void saveAsEntry(const HistoryEntry& entry);
    // Save As of an image entry that is not open, through an editor of its own that is
    // never shown; what is on screen and its approval stay as they are.
    void saveAsImageEntry(const HistoryEntry& entry);
    // Save As of a recording that is not open: its movie's duration is read, then an
    // editor of its own (never shown) with the entry's project renders the edit into the
    // movie chosen; the entry records it as its save target.
    void saveAsVideoEntry(const HistoryEntry& entry);

    // ----- Copy -----------------------------------------------------------------------
    // The image of the current media on the clipboard: the open image's output, or the
    // file on screen decoded. False when nothing was copied (the callers tell the user);
    // a render failure has then been reported already (copyFailureReported).
    bool copyCurrentEdit();

    // ----- Open Video and Open Project -------------------------------------------------
    // A movie from anywhere into the video editor, not added to the library.
    void presentOpenVideoPanel();
    // A ".vesk-video" project: its movie beside it opens with the project's edits.
    void presentOpenProjectPanel();
    void openVideoProject(const QString& projectPath);

    // Whether the mode holds work that would be lost by replacing it.
    bool hasUnsavedWork() const;

    // ----- Capture hand-off -----------------------------------------------------------
    bool captureInProgress() const { return m_captureInProgress; }
    const std::optional<QRect>& savedFrameBeforeCapture() const { return m_savedFrameBeforeCapture; }
    CaptureCancellationWindowRestore captureCancellationWindowRestore() const override {
        return m_captureCancellationWindowRestore;
    }
    void beginCapture(bool bringToFront) override;
    void endCapture(CaptureCancellationWindowRestore restore) override;
    void showCapturedEntry(const CaptureResult& result, const QString& filePath, const QString& entryId) override;
    // A capture whose file could not be written: opened as an image of no entry, without
    // autosave, with `reason` shown once the window is in front.
    void showUnsavedCapture(const CaptureResult& result, const QString& reason) override;
    void setCurrentEntryId(const QString& entryId) override { publishCurrentEntryId(entryId); }
    // A finished recording: the window empties after writing waiting edits, except for
    // an image that has no file behind it, which stays until openFirstEntry asks about it.
    void clearForRecording() override;
    void showMainWindow() override;
    void openFirstEntry() override;
    void showRecordingNotice(const QString& text) override;

    // ----- Opening ----------------------------------------------------------------------
    // Switches to `entry`: asks for access when its file must be reconnected (only with
    // `allowPrompt`), writes pending autosaves, asks before dropping unsaved work.
    void openEntry(const HistoryEntry& entry, bool allowPrompt);
    void loadImageEntry(const HistoryEntry& entry);
    // True when an entry was opened (also when the switch was then refused).
    bool navigateHistory(int offset);
    bool openHistoryEntry(int index);
    void showFileNotFoundAlert(const QString& name);
    void showImageLoadFailedAlert(const QString& fileName);

    // ----- Reconnecting an exported file ----------------------------------------------
    bool isEntryOpenable(const HistoryEntry& entry) const;
    std::optional<HistoryEntry> resolveEntryForOpening(const HistoryEntry& entry, bool allowPrompt);

    // ----- Autosave -------------------------------------------------------------------
    const std::optional<QString>& autosaveTargetSidecar() const { return m_autosaveTargetSidecar; }
    void configureAutosave(const QString& target);
    // Writes the image's project when it has unsaved changes; false when a write was
    // needed and did not happen. Without an editor, the image on screen.
    bool autosave(EditorVM* editor = nullptr);
    // Writes the image's and the recording's pending autosaves now (the application does
    // before it ends, so the last edits are not lost with the debounce), and tries again
    // the projects whose writes failed.
    void flushPendingAutosaves();

    // A project write that fails, an image's or a recording's, keeps the edits in
    // memory, dirty, with their editor even when another item takes the screen (a
    // capture hand-off cannot ask), and is tried again at the next change, every
    // kAutosaveRetryInterval, on reopening the entry and at every flush. The user is told
    // once per run of failures: this text, for the canvas container's banner, and a
    // desktop notice. Absent while every write succeeds.
    const std::optional<QString>& autosaveFailureMessage() const { return m_autosaveFailureMessage; }
    // How many images and recordings off screen hold edits not yet on disk.
    std::size_t unwrittenProjectCount() const { return m_unwrittenProjects.size(); }

    // ----- Deletion -------------------------------------------------------------------
    void deleteEntry(const HistoryEntry& entry);
    void deleteCurrentEntry() override;
    static std::optional<HistoryEntry> neighbourEntry(const HistoryEntry& entry, const std::vector<HistoryEntry>& entries);

    // ----- Recordings -----------------------------------------------------------------
    // Whether the media on screen is a recording: the library entry's kind while its id
    // is published (also while it loads), else whether a video editor is installed.
    bool isCurrentMediaVideo() const;
    // Shows a library recording: at once the loading state with the entry's file, then,
    // once its duration is read, the video editor, or an empty window with the reason.
    // The callers have written the pending autosaves and asked about unsaved work.
    void loadVideoEntry(const HistoryEntry& entry);
    // Shows a movie from outside the library, with the project file the user chose if
    // any; writes the pending autosaves and asks about unsaved work itself.
    void openExternalVideo(const QString& moviePath, const std::optional<QString>& projectPath = std::nullopt);
    // What an editor made here is given: the shell's time, timers, beeper, players and clipboard.
    VideoEditorServices videoEditorServices();
    // A video editor on `moviePath` of `duration` seconds. A library entry's editor
    // restores and autosaves the project beside the entry's library file, also when the
    // movie shown is its Save As copy; any other looks beside the movie itself.
    std::shared_ptr<VideoEditorVM> makeVideoEditor(const QString& moviePath, const std::optional<HistoryEntry>& entry,
                                                   double duration);
    void showVideoLoadFailedAlert(const QString& fileName);

    // ----- Trimmed image --------------------------------------------------------------
    void adoptTrimmedImage(const QImage& image);

    // The folder that holds the transient assets of every video editor, under the
    // user's cache folder.
    static QString transientVideoAssetsRoot();

signals:
    void copyFailureReportedChanged();
    void autosaveFailureMessageChanged();

private:
    void setMode(EditorMode mode);
    void publishCurrentEntryId(std::optional<QString> entryId);
    void notAvailableYet(const char* command);

    // ----- Video export (MainWindowVMVideoExport.cpp) ------------------------------------
    void showVideoSaveAsPanel(const std::shared_ptr<VideoEditorVM>& editor);
    void completeVideoSaveAs(const std::optional<QString>& url, const std::weak_ptr<VideoEditorVM>& editor);
    void saveVideo(const std::shared_ptr<VideoEditorVM>& editor);
    // The export sheet rendering `editor` into `url`, ended by finishVideoExport.
    void startVideoExport(const std::shared_ptr<VideoEditorVM>& editor, const QString& url, bool rememberFolder,
                          const std::optional<QString>& entryId);
    void finishVideoExport(ExportOutcome outcome, const std::weak_ptr<VideoEditorVM>& editor, const QString& url,
                           bool rememberFolder, const std::optional<QString>& entryId);
    void showVideoEntrySaveAsPanel(const HistoryEntry& entry, const QString& sourceFile, double duration);
    void completeVideoEntrySaveAs(const std::optional<QString>& url, const std::shared_ptr<VideoEditorVM>& editor,
                                  const HistoryEntry& entry);
    void finishVideoEntryExport(ExportOutcome outcome, const std::shared_ptr<VideoEditorVM>& editor, const QString& url,
                                const HistoryEntry& entry);
    void finishGifExport(ExportOutcome outcome, const QString& destination);
    void showExportFailedAlert();
    // Hands the movie's duration (0 when it cannot be read) to `then` on the GUI thread,
    // while this model lives.
    void whenDurationKnown(const QString& moviePath, std::function<void(double)> then);
    void startVideoFallbackCopy(const QString& moviePath, const std::optional<QString>& entryId);
    bool needsPanels(const char* command) const;

    // What a Save As panel's answer is handed to once its options and image are known.
    using ImageSaveAsCompletion = std::function<void(const QString& url, const ImageExportOptions& options, const QImage& image)>;
    void showImageSaveAsPanel(const std::shared_ptr<EditorVM>& editor, ImageSaveAsCompletion completion);
    ImageExportPanelSetup makeImageExportPanel(const std::shared_ptr<EditorVM>& editor, const std::optional<QString>& currentURL,
                                               const QString& baseName, const QString& directory) const;
    bool presentImageSavePanel(const ImageExportPanelSetup& setup,
                               std::function<void(const std::optional<QString>&, ImageExportPanelModel&)> answer);
    void completeImageSaveAs(const QString& url, const ImageExportOptions& options, const QImage& finalImage,
                             const std::shared_ptr<EditorVM>& editor);
    bool exportCurrentImage(const std::shared_ptr<EditorVM>& editor, const QString& url, const ImageExportOptions& options,
                            const std::optional<QImage>& finalImage);
    bool recordImageSaveAs(EditorVM& editor, const QString& url);
    void authorizeExport(const HistoryEntry& entry, const QString& url);
    // Drops a save target whose file has gone, in the model, the entry and the project
    // of the image (`isImage`) or of `video`.
    void forgetSaveTarget(bool isImage, VideoEditorVM* video);
    void completeImageEntrySaveAs(const std::optional<QString>& url, ImageExportPanelModel& panel,
                                  const std::shared_ptr<EditorVM>& editor, const HistoryEntry& entry, const QString& sidecar);
    void refreshEntryThumbnail(const QString& entryId);
    void setCurrentEntryFileURL(std::optional<QString> path);
    void emptyWindow();
    void installImage(std::shared_ptr<EditorVM> editor);
    void stopImageAutosave();
    // Watches the image editor on screen (none: stops) for changes, each of which drops
    // the copy made ready and starts the delay to the next.
    void watchCopyPreparation();
    void prepareCopy();
    // Copy from the copy made ready, when it was made from the editor as it is now.
    std::optional<bool> writePreparedCopy(EditorVM& editor);
    void afterAutosave(EditorVM& editor, const QString& project, const std::optional<QString>& entryId);
    void autosaveFailed(const Error& error);
    void retryUnwrittenProjects();
    void keepUnwrittenEdits();
    bool reinstateUnwrittenProject(const HistoryEntry& entry, const QString& resolvedFile);
    // Takes out the waiting recording `matches` picks and writes it; the editor when
    // its edits still cannot be written (it goes back on screen), else none.
    std::shared_ptr<VideoEditorVM> takeUnwrittenRecording(const std::function<bool(const VideoEditorVM&,
                                                                                    const std::optional<QString>&)>& matches);
    void renderThumbnail(const QString& project, const QString& entryId, quint64 render);
    void entriesDidChange();
    void refreshApprovedSaveTarget();
    void cancelVideoLoad();
    // Reads the movie's duration and hands it to `finish` on the GUI thread, unless a
    // later load or another road has cancelled this one meanwhile.
    void startVideoLoad(const QString& moviePath, std::function<void(double)> finish);
    void finishVideoEntryLoad(const HistoryEntry& entry, const QString& moviePath, double duration);
    void removeUnreachableVideoEntry(const HistoryEntry& entry);
    bool userDiscardsUnsavedWork();
    std::optional<HistoryEntry> entryWithId(const QString& id) const;
    // The Save As location a project names, when the library may hand it out: a
    // well-formed image path outside the managed library.
    std::optional<QString> trustedSaveTarget(const std::optional<QString>& path) const;
    void warn(const QString& message, const QString& informativeText);
    void bringWindowForward();
    void cleanUpTransientVideoAssets();

    HistoryStore& m_store;
    Cfg& m_cfg;
    VideoStore& m_videos;
    SteadyClock& m_clock;
    TimerFactory& m_timers;
    Beeper& m_beeper;
    media::PlayerFactory m_players;
    MainWindowHost* m_host = nullptr;
    MainWindowAlerts* m_alerts = nullptr;
    ExportedFilePicker* m_picker = nullptr;
    MainWindowPanels* m_panels = nullptr;
    TrimDialogPresenter m_trimDialog;
    ThumbnailSink* m_thumbnails = nullptr;

    EditorMode m_mode = Empty{};
    std::optional<QString> m_currentEntryId;
    std::optional<QString> m_currentEntryFileURL;
    std::optional<QString> m_userSavedURL;
    std::optional<QString> m_approvedSaveTargetURL;
    std::weak_ptr<QObject> m_approvedExportOwner;
    std::optional<QString> m_approvedExportURL;
    ApprovedImageExportOptions m_approvedExportOptions;
    bool m_isShowingVideo = false;
    bool m_captureInProgress = false;
    bool m_copyFailureReported = false;
    std::optional<QRect> m_savedFrameBeforeCapture;
    CaptureCancellationWindowRestore m_captureCancellationWindowRestore = CaptureCancellationWindowRestore::none;

    // The running load of a recording: the duration read and the flag its continuation
    // checks first.
    struct VideoLoadTask {
        QFuture<double> duration;
        std::shared_ptr<bool> cancelled;
    };
    std::optional<VideoLoadTask> m_videoLoadTask;

    // The copy of the image on screen made ready while the user pauses, with the state
    // of the editor it was made from.
    std::vector<QMetaObject::Connection> m_copyPreparationConnections;
    std::unique_ptr<Timer> m_copyPreparationTimer;
    struct PreparedCopy {
        std::shared_ptr<const PreparedImageCopy> copy;
        const EditorVM* editor = nullptr;
        quint64 renderRevision = 0;
        ImageOutputScale outputScale;
    };
    std::optional<PreparedCopy> m_preparedCopy;

    // The debounced autosave of the image on screen.
    std::vector<QMetaObject::Connection> m_autosaveConnections;
    std::unique_ptr<Timer> m_autosaveTimer;
    std::optional<QString> m_autosaveTargetSidecar;
    // Images and recordings taken off screen while their project could not be written:
    // an image's editor with its project file, or a recording's editor, which knows its own.
    struct UnwrittenProject {
        std::shared_ptr<EditorVM> editor;
        QString target;
        std::optional<QString> entryId;
        std::shared_ptr<VideoEditorVM> video;
    };
    // Writes a waiting project; false, with the failure said, when it still cannot be.
    bool writeUnwrittenProject(const UnwrittenProject& project);
    std::vector<UnwrittenProject> m_unwrittenProjects;
    std::unique_ptr<Timer> m_autosaveRetryTimer;
    std::optional<QString> m_autosaveFailureMessage;
    // Counts the saves that asked for a new thumbnail; only the latest one's picture is
    // stored.
    quint64 m_thumbnailRenders = 0;
};

} // namespace vesk
