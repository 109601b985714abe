// The image project autosave: one write 1.5 s after the last change of a burst, and at
// once before the window shows something else.
#include "app/model/MainWindowVM.h"

#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"
#include "library/HistoryStore.h"
#include "library/ThumbnailSink.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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
        AppLogger::log(QStringLiteral("[MainWindowVM] Autosave failed: ") + describeErrorChain(written.error()), LogLevel::error);
        return false;
    }
    AppLogger::log(QStringLiteral("[MainWindowVM] autosave: ") + QFileInfo(target).fileName(), LogLevel::info);
    afterAutosave(*editor, target);
    return true;
}

void MainWindowVM::afterAutosave(EditorVM& editor, const QString& project) {
    if (!m_currentEntryId)
        return;
    const QString id = *m_currentEntryId;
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
    autosave();
    if (const auto& video = videoEditorOf(m_mode); video && video->isAutosavePending())
        video->flushAutosave();
}

} // namespace vesk
