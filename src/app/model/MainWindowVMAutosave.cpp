// The image project autosave: one write 1.5 s after the last change of a burst, and at
// once before the window shows something else. A write that fails (a full disk), of an
// image's project or of a recording's (whose editor writes its own), keeps the edits and
// tries again until it succeeds; nothing counts as saved before that.
#include "app/model/MainWindowVM.h"

#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "foundation/SteadyClock.h"
#include "foundation/UserNotices.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailSink.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesk {

void MainWindowVM::stopImageAutosave() {
    for (const QMetaObject::Connection& connection : m_autosaveConnections)
        disconnect(connection);
    m_autosaveConnections.clear();
    m_autosaveTimer.reset();
    m_autosaveTargetSidecar.reset();
}

void MainWindowVM::configureAutosave(const QString& target) {
    stopImageAutosave();
    const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode);
    if (!editor)
        return;
    m_autosaveTargetSidecar = target;

    // The handler holds the editor weakly: once the mode lets it go, a late timer
    // writes nothing.
    const std::weak_ptr<EditorVM> weakEditor = editor;
    m_autosaveTimer = m_timers.createTimer(this, [this, weakEditor, target] {
        const std::shared_ptr<EditorVM> strong = weakEditor.lock();
        if (!strong)
            return;
        m_autosaveTargetSidecar = target;
        autosave(strong.get());
    });
    // Only changes start the delay: the state the editor has now is what was opened,
    // so opening writes nothing. Each change of a burst moves the write further out.
    Timer* timer = m_autosaveTimer.get();
    const auto restart = [timer] { timer->start(kAutosaveDelay); };
    m_autosaveConnections = {
        connect(editor.get(), &EditorVM::layersChanged, this, restart),
        connect(editor.get(), &EditorVM::canvasRectChanged, this, restart),
        connect(editor.get(), &EditorVM::outputScaleChanged, this, restart),
        connect(editor.get(), &EditorVM::baseIdentityChanged, this, restart),
    };
}

bool MainWindowVM::autosave(EditorVM* editor) {
    if (!editor) {
        editor = imageEditorOf(m_mode).get();
        if (!editor)
            return true;
    }
    if (!editor->hasUnsavedChanges())
        return true;
    if (!m_autosaveTargetSidecar)
        return false;
    // A flush does the write the timer was waiting for.
    if (m_autosaveTimer && editor == imageEditorOf(m_mode).get())
        m_autosaveTimer->stop();
    const QString target = *m_autosaveTargetSidecar;
    if (auto written = editor->writeDocument(target); !written) {
        autosaveFailed(written.error());
        AppLogger::log(QStringLiteral("[MainWindowVM] Autosave failed: ") + describeErrorChain(written.error()), LogLevel::error);
        return false;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] autosave: ") + QFileInfo(target).fileName(), LogLevel::info);
    afterAutosave(*editor, target, m_currentEntryId);
    return true;
}

void MainWindowVM::autosaveFailed(const Error& error) {
    // The timer stays on until every project is on disk; retryUnwrittenProjects ends it.
    if (!m_autosaveRetryTimer)
        m_autosaveRetryTimer = m_timers.createTimer(this, [this] { retryUnwrittenProjects(); });
    if (!m_autosaveRetryTimer->isActive())
        m_autosaveRetryTimer->start(kAutosaveRetryInterval);
    if (m_autosaveFailureMessage)
        return;
    const QString reason = error.description;
    m_autosaveFailureMessage = localized("Your edits can't be saved: %1 Vesk keeps them and tries again.").arg(reason);
    emit autosaveFailureMessageChanged();
    UserNotices::shared().post({localized("Edits can't be saved"),
                                localized("Your edits could not be written to their project file: %1 Vesk keeps them "
                                          "open and tries again until they are written.")
                                    .arg(reason)});
}

bool MainWindowVM::writeUnwrittenProject(const UnwrittenProject& project) {
    // A recording's editor writes its own project and says its failure itself.
    if (project.video)
        return project.video->flushAutosave();
    if (auto written = project.editor->writeDocument(project.target); !written) {
        AppLogger::log(QStringLiteral("[MainWindowVM] Autosave failed again: ") + describeErrorChain(written.error()),
                       LogLevel::error);
        autosaveFailed(written.error());
        return false;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] autosave: ") + QFileInfo(project.target).fileName(), LogLevel::info);
    return true;
}

void MainWindowVM::retryUnwrittenProjects() {
    if (m_autosaveRetryTimer)
        m_autosaveRetryTimer->stop();
    // An image of no entry (a capture that could not be saved) has no project to write.
    bool allWritten = !imageEditorOf(m_mode) || !m_autosaveTargetSidecar || autosave();
    if (const std::shared_ptr<VideoEditorVM>& video = videoEditorOf(m_mode); video && video->hasUnwrittenEdits())
        allWritten = video->flushAutosave() && allWritten;
    for (auto it = m_unwrittenProjects.begin(); it != m_unwrittenProjects.end();) {
        // An entry deleted meanwhile takes its edits with it: no project without its capture.
        if (it->entryId && !entryWithId(*it->entryId)) {
            if (it->video)
                it->video->cancelPendingAutosave();
            it = m_unwrittenProjects.erase(it);
            continue;
        }
        if (!writeUnwrittenProject(*it)) {
            allWritten = false;
            ++it;
            continue;
        }
        const UnwrittenProject done = std::move(*it);
        it = m_unwrittenProjects.erase(it);
        if (done.editor)
            afterAutosave(*done.editor, done.target, done.entryId);
    }
    if (!allWritten) {
        if (m_autosaveRetryTimer && !m_autosaveRetryTimer->isActive())
            m_autosaveRetryTimer->start(kAutosaveRetryInterval);
        return;
    }
    if (m_autosaveFailureMessage) {
        m_autosaveFailureMessage.reset();
        emit autosaveFailureMessageChanged();
    }
}

// The item on screen is about to be replaced without asking (a capture hand-off): edits
// whose project could not be written go on waiting for their write instead of going.
void MainWindowVM::keepUnwrittenEdits() {
    if (const std::shared_ptr<VideoEditorVM> video = videoEditorOf(m_mode)) {
        if (!video->hasUnwrittenEdits() || !video->projectFiles().autosaveTarget)
            return;
        if (std::any_of(m_unwrittenProjects.begin(), m_unwrittenProjects.end(),
                        [&](const UnwrittenProject& p) { return p.video == video; }))
            return;
        // Kept, not shown: it must not go on playing behind the next item.
        video->pausePlayback();
        m_unwrittenProjects.push_back({nullptr, *video->projectFiles().autosaveTarget, m_currentEntryId, video});
        AppLogger::log(QStringLiteral("[MainWindowVM] Kept unwritten edits of ") +
                           QFileInfo(*video->projectFiles().autosaveTarget).fileName(),
                       LogLevel::warning);
        return;
    }
    const std::shared_ptr<EditorVM> editor = imageEditorOf(m_mode);
    if (!editor || !editor->hasUnsavedChanges() || !m_autosaveTargetSidecar)
        return;
    if (std::any_of(m_unwrittenProjects.begin(), m_unwrittenProjects.end(),
                    [&](const UnwrittenProject& p) { return p.editor == editor; }))
        return;
    m_unwrittenProjects.push_back({editor, *m_autosaveTargetSidecar, m_currentEntryId, nullptr});
    AppLogger::log(QStringLiteral("[MainWindowVM] Kept unwritten edits of ") + QFileInfo(*m_autosaveTargetSidecar).fileName(),
                   LogLevel::warning);
}

// Opening an entry whose edits are still waiting: written now if the disk lets us, then
// loaded from disk as usual; otherwise the waiting editor itself comes back on screen.
// True when it is on screen.
bool MainWindowVM::reinstateUnwrittenProject(const HistoryEntry& entry, const QString& resolvedFile) {
    const auto it = std::find_if(m_unwrittenProjects.begin(), m_unwrittenProjects.end(),
                                 [&](const UnwrittenProject& p) { return p.editor && p.entryId == entry.id; });
    if (it == m_unwrittenProjects.end())
        return false;
    const UnwrittenProject project = std::move(*it);
    m_unwrittenProjects.erase(it);
    if (project.editor->writeDocument(project.target)) {
        afterAutosave(*project.editor, project.target, project.entryId);
        // The banner goes once nothing else waits.
        retryUnwrittenProjects();
        return false;
    }
    publishCurrentEntryId(entry.id);
    setCurrentEntryFileURL(resolvedFile);
    setUserSavedURL(trustedSaveTarget(project.editor->saveTargetPath()));
    setMode(project.editor);
    configureAutosave(project.target);
    return true;
}

// Opening a recording whose edits are still waiting, as for an image: written now if the
// disk lets us, and the recording is then loaded from disk as usual; otherwise its
// waiting editor is handed back to go on screen again.
std::shared_ptr<VideoEditorVM> MainWindowVM::takeUnwrittenRecording(
    const std::function<bool(const VideoEditorVM&, const std::optional<QString>&)>& matches) {
    const auto it = std::find_if(m_unwrittenProjects.begin(), m_unwrittenProjects.end(),
                                 [&](const UnwrittenProject& p) { return p.video && matches(*p.video, p.entryId); });
    if (it == m_unwrittenProjects.end())
        return nullptr;
    const std::shared_ptr<VideoEditorVM> video = it->video;
    m_unwrittenProjects.erase(it);
    if (!video->flushAutosave())
        return video;
    retryUnwrittenProjects();
    return nullptr;
}

void MainWindowVM::afterAutosave(EditorVM& editor, const QString& project, const std::optional<QString>& entryId) {
    if (!entryId)
        return;
    const QString id = *entryId;
    // The library records only a location it may hand out; the project keeps what the
    // editor holds.
    const std::optional<QString> saveTarget = trustedSaveTarget(editor.saveTargetPath());
    m_store.updateEntry(id, true, saveTarget);
    if (!entryWithId(id))
        return;
    const quint64 render = ++m_thumbnailRenders;
    if (m_thumbnails) {
        m_thumbnails->invalidate(id);
        // With a Save As copy the cache rebuilds the picture from that file.
        if (!saveTarget)
            renderThumbnail(project, id, render);
    }
    // The strip redraws from the list it is given again.
    m_store.setEntries(m_store.entries());
}

// Flattening a large project takes the better part of a second, too long for the GUI
// thread after every burst of edits. A worker opens the project just written, with layers
// of its own (a layer's text layout belongs to the thread that made it), and flattens it;
// the picture is stored when it comes back, unless a later save has started meanwhile.
void MainWindowVM::renderThumbnail(const QString& project, const QString& entryId, quint64 render) {
    // The watcher is the model's child: a picture that comes back after the model has
    // gone reaches nobody.
    auto* watcher = new QFutureWatcher<std::optional<QImage>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, entryId, render] {
        watcher->deleteLater();
        const std::optional<QImage> image = watcher->result();
        if (!image || render != m_thumbnailRenders || !m_thumbnails || !entryWithId(entryId))
            return;
        m_thumbnails->store(*image, entryId);
        m_store.setEntries(m_store.entries());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [project]() -> std::optional<QImage> {
        auto saved = EditorVM::load(project);
        if (!saved)
            return std::nullopt;
        return (*saved)->renderComposite();
    }));
}

void MainWindowVM::flushPendingAutosaves() {
    if (m_unwrittenProjects.empty() && !m_autosaveFailureMessage)
        autosave();
    else
        retryUnwrittenProjects();
    if (const auto& video = videoEditorOf(m_mode); video && video->isAutosavePending())
        video->flushAutosave();
}

} // namespace vesk
