#pragma once

#include "app/model/EditorMode.h"
#include "capture/CaptureResult.h"
#include "library/HistoryEntry.h"

#include <QFuture>
#include <QImage>
#include <QMetaObject>
#include <QObject>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class Beeper;
class Cfg;
class EditorVM;
class ExportedFilePicker;
class HistoryStore;
class MainWindowAlerts;
class MainWindowHost;
class SteadyClock;
class ThumbnailSink;
class Timer;
class TimerFactory;
class VideoStore;

// The one model behind the main window: what the window edits (an image, a recording,
// a recording being opened, or nothing), which library entry is on screen and which file
// it came from, the hand-off of captures with the window stepping aside, the opening of
// library entries, the autosave of image projects, deletion, and the loading of
// recordings. The window, its toolbar and the thumbnail strip only observe it and call
// its operations. GUI thread only; no widgets: the window, the alerts, the open panel and
// the thumbnail cache are reached through small interfaces the application installs.
class MainWindowVM final : public QObject {
    Q_OBJECT

public:
    // The image autosave writes this long after the last change of a burst.
    static constexpr std::chrono::milliseconds kAutosaveDelay{1500};
    // Largest image file the loader reads.
    static constexpr qint64 kMaxImageFileBytes = 268'435'456;

    // How the window comes back when a capture that hid it ends.
    enum class WindowRestore { none, background, foreground };

    struct Services {
        HistoryStore& store;
        Cfg& cfg;
        VideoStore& videos;
        SteadyClock& clock;
        TimerFactory& timers;
        Beeper& beeper;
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
    void setFilePicker(ExportedFilePicker* picker) { m_picker = picker; }
    void setThumbnails(ThumbnailSink* thumbnails) { m_thumbnails = thumbnails; }

    // ----- Published state ------------------------------------------------------------
    const EditorMode& mode() const { return m_mode; }
    EditorModeKind modeKind() const { return kindOf(m_mode); }
    const std::optional<QString>& currentEntryId() const { return m_currentEntryId; }
    // The file the entry on screen was opened from: its library file, or its approved
    // Save As copy when the library file is gone; the movie for one from outside.
    const std::optional<QString>& currentEntryFileURL() const { return m_currentEntryFileURL; }
    // Where the image (or recording) on screen was last exported with Save As.
    const std::optional<QString>& userSavedURL() const { return m_userSavedURL; }
    void setUserSavedURL(std::optional<QString> path);
    // The approved Save As copy of the entry on screen, as the library resolves it.
    const std::optional<QString>& approvedSaveTargetURL() const { return m_approvedSaveTargetURL; }
    // The copy of the current media already told the user why it failed; the canvas
    // container's "Nothing to copy" notice takes the flag instead of showing itself.
    bool copyFailureReported() const { return m_copyFailureReported; }
    void setCopyFailureReported(bool reported);
    bool isShowingVideo() const { return m_isShowingVideo; }

    // The editor the last image Save As approved, with the approved file. Identity is the
    // editor's pointer; the record ends with the editor.
    std::shared_ptr<QObject> approvedExportOwner() const { return m_approvedExportOwner.lock(); }
    const std::optional<QString>& approvedExportURL() const { return m_approvedExportURL; }
    void setApprovedExport(const std::shared_ptr<QObject>& owner, std::optional<QString> url);

    // Whether the mode holds work that would be lost by replacing it.
    bool hasUnsavedWork() const;

    // ----- Capture hand-off -----------------------------------------------------------
    bool captureInProgress() const { return m_captureInProgress; }
    const std::optional<QRect>& savedFrameBeforeCapture() const { return m_savedFrameBeforeCapture; }
    WindowRestore captureCancellationWindowRestore() const { return m_captureCancellationWindowRestore; }
    void beginCapture(bool bringToFront);
    void endCapture(WindowRestore restore);
    void showCapturedEntry(const CaptureResult& result, const QString& filePath, const QString& entryId);
    // A capture whose file could not be written: opened as an image of no entry, without
    // autosave, with `reason` shown once the window is in front.
    void showUnsavedCapture(const CaptureResult& result, const QString& reason);
    void setCurrentEntryId(std::optional<QString> entryId);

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

    // ----- Deletion -------------------------------------------------------------------
    void deleteEntry(const HistoryEntry& entry);
    void deleteCurrentEntry();
    static std::optional<HistoryEntry> neighbourEntry(const HistoryEntry& entry, const std::vector<HistoryEntry>& entries);

    // ----- Recordings -----------------------------------------------------------------
    // Whether the media on screen is a recording: the library entry's kind while its id
    // is published (also while it loads), else whether a video editor is installed.
    bool isCurrentMediaVideo() const;
    void loadVideoEntry(const HistoryEntry& entry);
    void showVideoLoadFailedAlert(const QString& fileName);

    // ----- Trimmed image --------------------------------------------------------------
    void adoptTrimmedImage(const QImage& image);

    // The folder that holds the transient assets of every video editor, under the
    // user's cache folder.
    static QString transientVideoAssetsRoot();

signals:
    void modeChanged();
    void currentEntryIdChanged();
    void currentEntryFileURLChanged();
    void userSavedURLChanged();
    void approvedSaveTargetURLChanged();
    void copyFailureReportedChanged();

private:
    void setMode(EditorMode mode);
    void setCurrentEntryFileURL(std::optional<QString> path);
    void emptyWindow();
    void installImage(std::shared_ptr<EditorVM> editor);
    void stopImageAutosave();
    void afterAutosave(EditorVM& editor, const QString& project);
    void renderThumbnail(const QString& project, const QString& entryId, quint64 render);
    void flushPendingAutosaves();
    void entriesDidChange();
    void refreshApprovedSaveTarget();
    void cancelVideoLoad();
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
    MainWindowHost* m_host = nullptr;
    MainWindowAlerts* m_alerts = nullptr;
    ExportedFilePicker* m_picker = nullptr;
    ThumbnailSink* m_thumbnails = nullptr;

    EditorMode m_mode = Empty{};
    std::optional<QString> m_currentEntryId;
    std::optional<QString> m_currentEntryFileURL;
    std::optional<QString> m_userSavedURL;
    std::optional<QString> m_approvedSaveTargetURL;
    std::weak_ptr<QObject> m_approvedExportOwner;
    std::optional<QString> m_approvedExportURL;
    bool m_isShowingVideo = false;
    bool m_captureInProgress = false;
    bool m_copyFailureReported = false;
    std::optional<QRect> m_savedFrameBeforeCapture;
    WindowRestore m_captureCancellationWindowRestore = WindowRestore::none;

    // The running load of a recording: the duration read and the flag its continuation
    // checks first.
    struct VideoLoadTask {
        QFuture<double> duration;
        std::shared_ptr<bool> cancelled;
    };
    std::optional<VideoLoadTask> m_videoLoadTask;

    // The debounced autosave of the image on screen.
    std::vector<QMetaObject::Connection> m_autosaveConnections;
    std::unique_ptr<Timer> m_autosaveTimer;
    std::optional<QString> m_autosaveTargetSidecar;
    // Counts the saves that asked for a new thumbnail; only the latest one's picture is
    // stored.
    quint64 m_thumbnailRenders = 0;
};

} // namespace vesk
