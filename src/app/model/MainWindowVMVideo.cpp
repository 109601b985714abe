// Recordings in the main window: the loading state while the movie's duration is read,
// then the video editor or an empty window with the reason.
#include "app/model/MainWindowVM.h"

#include "capture/ClipboardSvc.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailSink.h"
#include "library/VideoStore.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>
#include <QFutureWatcher>

namespace vesk {
namespace {

QString movieNameOf(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

bool MainWindowVM::isCurrentMediaVideo() const {
    if (m_currentEntryId) {
        if (const auto entry = entryWithId(*m_currentEntryId))
            return entry->mediaType == QLatin1String("video");
    }
    return mode() == MainWindowMode::video;
}

void MainWindowVM::loadVideoEntry(const HistoryEntry& entry) {
    // Nothing left to play: the entry goes from the index (its files, if any, stay), and
    // the window keeps what it shows.
    if (!m_store.hasReachableFile(entry)) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Video main file and export target are missing; removing the history entry: ") +
                           entry.filename,
                       LogLevel::warning);
        removeUnreachableVideoEntry(entry);
        return;
    }
    const QString moviePath = m_store.resolvedFileURL(entry);
    if (const auto& video = videoEditorOf(m_mode))
        video->removeTransientAssets();
    stopImageAutosave();
    m_isShowingVideo = true;

    setMode(LoadingVideo{entry.id});
    publishCurrentEntryId(entry.id);
    setCurrentEntryFileURL(moviePath);
    if (m_store.hasApprovedSaveTargetFile(entry)) {
        setUserSavedURL(m_store.approvedSaveTargetURL(entry));
    } else {
        setUserSavedURL(std::nullopt);
        // An approved copy whose file has gone is forgotten; a location that is merely no
        // longer authorised stays recorded.
        if (entry.saveTargetPath && !m_store.hasUnapprovedSaveTarget(entry))
            m_store.setSaveTarget(entry.id, std::nullopt);
    }

    // Its edits still waiting for the disk: the editor that holds them comes back.
    if (std::shared_ptr<VideoEditorVM> waiting = takeUnwrittenRecording(
            [&](const VideoEditorVM&, const std::optional<QString>& entryId) { return entryId == entry.id; })) {
        cancelVideoLoad();
        setMode(std::move(waiting));
        return;
    }
    startVideoLoad(moviePath, [this, entry, moviePath](double duration) { finishVideoEntryLoad(entry, moviePath, duration); });
}

void MainWindowVM::finishVideoEntryLoad(const HistoryEntry& entry, const QString& moviePath, double duration) {
    // Another item was put on screen meanwhile.
    if (!m_currentEntryId || *m_currentEntryId != entry.id)
        return;
    // Deleted from the library while its duration was read: nothing to tell.
    const std::optional<HistoryEntry> current = entryWithId(entry.id);
    if (!current) {
        emptyWindow();
        return;
    }
    if (duration > 0) {
        setMode(makeVideoEditor(moviePath, *current, duration));
        return;
    }
    if (m_store.hasReachableFile(*current)) {
        emptyWindow();
        showVideoLoadFailedAlert(movieNameOf(moviePath));
        return;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] Video load failed: main file and export target missing; removing the history entry: ") +
                       movieNameOf(moviePath),
                   LogLevel::warning);
    removeUnreachableVideoEntry(*current);
    emptyWindow();
}

void MainWindowVM::removeUnreachableVideoEntry(const HistoryEntry& entry) {
    m_store.removeEntry(entry.id);
    if (m_thumbnails)
        m_thumbnails->invalidate(entry.id);
}

void MainWindowVM::openExternalVideo(const QString& moviePath, const std::optional<QString>& projectPath) {
    if (!QFileInfo::exists(moviePath)) {
        showFileNotFoundAlert(movieNameOf(moviePath));
        return;
    }
    flushPendingAutosaves();
    if (hasUnsavedWork() && !userDiscardsUnsavedWork())
        return;

    stopImageAutosave();
    if (const auto& video = videoEditorOf(m_mode)) {
        video->cancelPendingAutosave();
        video->removeTransientAssets();
    }
    m_isShowingVideo = true;
    setMode(LoadingVideo{std::nullopt});
    publishCurrentEntryId(std::nullopt);
    setCurrentEntryFileURL(moviePath);
    setUserSavedURL(std::nullopt);
    // The same movie, opened as it was, while its edits wait for the disk: those edits.
    if (!projectPath) {
        if (std::shared_ptr<VideoEditorVM> waiting = takeUnwrittenRecording(
                [&](const VideoEditorVM& video, const std::optional<QString>& entryId) {
                    return !entryId && video.sourcePath() == moviePath &&
                           video.projectFiles().autosaveTarget == VideoEditorVM::defaultProjectPath(moviePath);
                })) {
            cancelVideoLoad();
            setMode(std::move(waiting));
            return;
        }
    }

    startVideoLoad(moviePath, [this, moviePath, projectPath](double duration) {
        // Another item, or nothing, was put on screen meanwhile.
        if (m_currentEntryFileURL != moviePath)
            return;
        if (duration > 0) {
            setMode(std::shared_ptr<VideoEditorVM>(VideoEditorVM::open(
                moviePath, projectPath, std::nullopt, duration, videoEditorServices())));
            AppLogger::log(QStringLiteral("[MainWindowVM] External video loaded: ") + movieNameOf(moviePath), LogLevel::info);
            return;
        }
        emptyWindow();
        showVideoLoadFailedAlert(movieNameOf(moviePath));
    });
}

VideoEditorServices MainWindowVM::videoEditorServices() {
    return VideoEditorServices{m_clock, m_timers, m_beeper, m_players, &ClipboardSvc::writeFile};
}

std::shared_ptr<VideoEditorVM> MainWindowVM::makeVideoEditor(const QString& moviePath, const std::optional<HistoryEntry>& entry,
                                                             double duration) {
    // The project follows the library file, wherever the movie shown lives now.
    std::optional<QString> libraryProject;
    if (entry)
        libraryProject = VideoEditorVM::defaultProjectPath(m_store.libraryFileURL(*entry));
    return std::shared_ptr<VideoEditorVM>(VideoEditorVM::open(moviePath, std::nullopt, libraryProject, duration,
                                                              videoEditorServices()));
}

void MainWindowVM::showVideoLoadFailedAlert(const QString& fileName) {
    QString text = localized("Failed to read video metadata for %@. The file may be corrupted or unreadable.");
    text.replace(QLatin1StringView("%@"), fileName);
    warn(localized("Couldn't load video"), text);
}

void MainWindowVM::startVideoLoad(const QString& moviePath, std::function<void(double)> finish) {
    cancelVideoLoad();
    auto cancelled = std::make_shared<bool>(false);
    QFuture<double> duration = m_videos.duration(moviePath);
    m_videoLoadTask = VideoLoadTask{duration, cancelled};
    // The watcher is the model's child: a duration that arrives after the model has gone
    // reaches nobody.
    auto* watcher = new QFutureWatcher<double>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, cancelled, finish = std::move(finish)] {
        watcher->deleteLater();
        if (*cancelled || watcher->isCanceled() || watcher->future().resultCount() == 0)
            return;
        finish(watcher->result());
    });
    watcher->setFuture(duration);
}

void MainWindowVM::cancelVideoLoad() {
    if (!m_videoLoadTask)
        return;
    *m_videoLoadTask->cancelled = true;
    m_videoLoadTask->duration.cancel();
}

} // namespace vesk
