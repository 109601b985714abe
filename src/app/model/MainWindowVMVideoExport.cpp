// Save As and Save of recordings: the edited recording rendered by the video export into
// a movie the user picked outside the library, under the export progress sheet, for the
// recording on screen and for entries of the strip that are not open; and what the
// model, the library and the project remember of it.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowPanels.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "library/VideoStore.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>

namespace vesk {
namespace {

QString exportingVideoTitle() { return localized("Exporting Video…"); }

// The movie's name with ".mp4" in place of its last extension only: "my.movie.v2.mp4"
// keeps its inner dots.
QString movieName(const QString& moviePath, const QString& extension) {
    return QFileInfo(moviePath).completeBaseName() + u'.' + extension;
}

// The export of `editor` into `url` as the sheet runs it. The work holds the editor until
// its end has been handled (the completions hold it weakly): a window that moved on
// meanwhile still gets the movie recorded for the entry exported.
ExportWork videoExportWork(const std::shared_ptr<VideoEditorVM>& editor, const QString& url) {
    return [editor, url](const ExportSheetHandle& sheet) -> QFuture<ExportOutcome> {
        return keepingAlive(editor->exportVideo(url, sheet.progress, sheet.isCancelled), editor);
    };
}

} // namespace

bool MainWindowVM::needsPanels(const char* command) const {
    if (m_panels)
        return true;
    AppLogger::log(QStringLiteral("[MainWindowVM] ") + QString::fromLatin1(command) +
                       QStringLiteral(" needs the main window's sheets, and none are installed"),
                   LogLevel::warning);
    return false;
}

void MainWindowVM::whenDurationKnown(const QString& moviePath, std::function<void(double)> then) {
    // The watcher is the model's child: a duration that arrives after the model has gone
    // reaches nobody.
    auto* watcher = new QFutureWatcher<double>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, then = std::move(then)] {
        watcher->deleteLater();
        const QFuture<double> duration = watcher->future();
        then(duration.resultCount() > 0 ? duration.result() : 0.0);
    });
    watcher->setFuture(m_videos.duration(moviePath));
}

// ----- The recording on screen ----------------------------------------------------------

void MainWindowVM::showVideoSaveAsPanel(const std::shared_ptr<VideoEditorVM>& editor) {
    if (!editor || !needsPanels("Save As"))
        return;
    const QString source = m_currentEntryFileURL.value_or(editor->sourcePath());
    const QString name = m_userSavedURL ? QFileInfo(*m_userSavedURL).fileName() : movieName(source, QStringLiteral("mp4"));
    // A movie from outside the library is saved beside itself by default; a library
    // recording never proposes the library.
    std::optional<QString> fallback;
    if (!isInsideManagedLibrary(source, m_cfg.saveDirectory()))
        fallback = QFileInfo(source).absolutePath();
    MainWindowPanels::MovieSaveRequest request;
    request.type = MainWindowPanels::MovieSaveRequest::Type::mpeg4Movie;
    request.name = name;
    request.directory = saveAsDirectory(m_userSavedURL, fallback);
    const QPointer<MainWindowVM> self(this);
    const std::weak_ptr<VideoEditorVM> weak = editor;
    m_panels->presentMovieSavePanel(request, [self, weak](const std::optional<QString>& url) {
        if (self)
            self->completeVideoSaveAs(url, weak);
    });
}

void MainWindowVM::completeVideoSaveAs(const std::optional<QString>& url, const std::weak_ptr<VideoEditorVM>& weak) {
    const std::shared_ptr<VideoEditorVM> editor = weak.lock();
    // A panel answered after the window moved on renders nothing.
    if (!editor || videoEditorOf(m_mode) != editor || !url)
        return;
    if (isInsideManagedLibrary(*url, m_cfg.saveDirectory())) {
        showOutsideLibraryAlert();
        return;
    }
    approveExportTarget(editor, *url);
    // No autosave may write the project while the export reads the editor's state.
    editor->cancelPendingAutosave();
    editor->setAutosaveSuppressed(true);
    startVideoExport(editor, *url, true, m_currentEntryId);
}

void MainWindowVM::saveVideo(const std::shared_ptr<VideoEditorVM>& editor) {
    // A movie approved for another editor, or not approved in this run, is asked for again.
    if (m_userSavedURL && !isApprovedExportTarget(editor.get(), *m_userSavedURL)) {
        showVideoSaveAsPanel(editor);
        return;
    }
    if (m_userSavedURL) {
        const QFileInfo saved(*m_userSavedURL);
        if (!saved.exists() || saved.isDir())
            forgetSaveTarget(false, editor.get());
    }
    if (m_userSavedURL && needsPanels("Save")) {
        editor->cancelPendingAutosave();
        editor->setAutosaveSuppressed(true);
        // The folder memory is Save As's; Save leaves it.
        startVideoExport(editor, *m_userSavedURL, false, m_currentEntryId);
        return;
    }
    showVideoSaveAsPanel(editor);
}

void MainWindowVM::startVideoExport(const std::shared_ptr<VideoEditorVM>& editor, const QString& url, bool rememberFolder,
                                    const std::optional<QString>& entryId) {
    const QPointer<MainWindowVM> self(this);
    const std::weak_ptr<VideoEditorVM> weak = editor;
    m_panels->presentExportSheet(exportingVideoTitle(), videoExportWork(editor, url),
                                 [self, weak, url, rememberFolder, entryId](ExportOutcome outcome) {
                                     if (self)
                                         self->finishVideoExport(outcome, weak, url, rememberFolder, entryId);
                                 });
}

void MainWindowVM::finishVideoExport(ExportOutcome outcome, const std::weak_ptr<VideoEditorVM>& weak, const QString& url,
                                     bool rememberFolder, const std::optional<QString>& entryId) {
    const std::shared_ptr<VideoEditorVM> editor = weak.lock();
    if (!editor)
        return;
    editor->setAutosaveSuppressed(false);
    if (!outcome.completed) {
        editor->scheduleAutosave();
        if (!outcome.cancelled)
            showSaveFailedAlert(editor->lastExportFailureMessage());
        return;
    }
    // The window may show something else by now (a capture, a URL command, the tray):
    // that item must not take this movie as its saved file. The entry exported gets it
    // below, and shows it when it is opened again.
    if (videoEditorOf(m_mode) == editor && m_currentEntryId == entryId)
        setUserSavedURL(url);
    if (rememberFolder)
        rememberSaveAsFolder(url);
    if (const Result<void> saved = editor->saveProject(); !saved) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Failed to write the local .vesk-video project: ") +
                           describeErrorChain(saved.error()),
                       LogLevel::error);
    }
    if (entryId) {
        // The library hands the movie out as the entry's file only once it exists.
        if (const std::optional<HistoryEntry> entry = entryWithId(*entryId))
            authorizeExport(*entry, url);
        m_store.setSaveTarget(*entryId, url);
        refreshApprovedSaveTarget();
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] Save As (video export) → ") + url, LogLevel::info);
}

// ----- Recordings of the strip that are not open ------------------------------------------

void MainWindowVM::saveAsVideoEntry(const HistoryEntry& entry) {
    if (!needsPanels("Save As"))
        return;
    const QString source = m_store.resolvedFileURL(entry);
    const QPointer<MainWindowVM> self(this);
    whenDurationKnown(source, [self, entry, source](double duration) {
        if (self)
            self->showVideoEntrySaveAsPanel(entry, source, duration);
    });
}

void MainWindowVM::showVideoEntrySaveAsPanel(const HistoryEntry& entry, const QString& sourceFile, double duration) {
    // An empty, damaged or vanished movie has nothing to render.
    if (!(duration > 0)) {
        m_beeper.beep();
        return;
    }
    // Never shown: it carries the entry's project so that the export renders its edits,
    // and lives as long as the panel and the export hold it.
    const std::shared_ptr<VideoEditorVM> editor = makeVideoEditor(sourceFile, entry, duration);
    std::optional<QString> suggested;
    if (entry.saveTargetPath && entry.saveTargetPath->startsWith(u'/'))
        suggested = entry.saveTargetPath;
    MainWindowPanels::MovieSaveRequest request;
    request.type = MainWindowPanels::MovieSaveRequest::Type::mpeg4Movie;
    request.name = movieName(m_store.libraryFileURL(entry), QStringLiteral("mp4"));
    request.directory = saveAsDirectory(suggested, std::nullopt);
    const QPointer<MainWindowVM> self(this);
    m_panels->presentMovieSavePanel(request, [self, editor, entry](const std::optional<QString>& url) {
        if (self)
            self->completeVideoEntrySaveAs(url, editor, entry);
    });
}

void MainWindowVM::completeVideoEntrySaveAs(const std::optional<QString>& url, const std::shared_ptr<VideoEditorVM>& editor,
                                           const HistoryEntry& entry) {
    if (!url)
        return;
    if (isInsideManagedLibrary(*url, m_cfg.saveDirectory())) {
        showOutsideLibraryAlert();
        return;
    }
    editor->cancelPendingAutosave();
    editor->setAutosaveSuppressed(true);
    const QPointer<MainWindowVM> self(this);
    const QString target = *url;
    m_panels->presentExportSheet(exportingVideoTitle(), videoExportWork(editor, target),
                                 [self, editor, target, entry](ExportOutcome outcome) {
                                     if (self)
                                         self->finishVideoEntryExport(outcome, editor, target, entry);
                                 });
}

void MainWindowVM::finishVideoEntryExport(ExportOutcome outcome, const std::shared_ptr<VideoEditorVM>& editor,
                                          const QString& url, const HistoryEntry& entry) {
    editor->setAutosaveSuppressed(false);
    if (!outcome.completed) {
        // The temporary editor is dropped now; nothing of it needs an autosave.
        if (!outcome.cancelled)
            showSaveFailedAlert(editor->lastExportFailureMessage());
        return;
    }
    rememberSaveAsFolder(url);
    if (const Result<void> saved = editor->saveProject(); !saved) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Failed to write the non-current video sidecar: ") +
                           describeErrorChain(saved.error()),
                       LogLevel::error);
    }
    authorizeExport(entry, url);
    m_store.setSaveTarget(entry.id, url);
    refreshEntryThumbnail(entry.id);
    AppLogger::log(QStringLiteral("[MainWindowVM] Save As non-current video → ") + url, LogLevel::info);
}

} // namespace vesk
