// The capture hand-off: the main window steps aside while a capture runs, comes back as
// the capture ends, and shows what was captured.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowAlerts.h"
#include "app/model/MainWindowHost.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"

namespace vesk {
namespace {

std::shared_ptr<EditorVM> editorForCapture(const CaptureResult& result) {
    auto editor = std::make_shared<EditorVM>(result.image);
    if (result.isIncomplete)
        editor->setCaptureWarningMessage(localized("Note: Scrolling capture may be incomplete. Please check it carefully."));
    return editor;
}

} // namespace

void MainWindowVM::beginCapture(bool bringToFront) {
    m_captureCancellationWindowRestore = CaptureCancellationWindowRestore::none;
    if (!m_host || !m_host->exists())
        return;
    if (!m_host->isVisible())
        return;
    m_savedFrameBeforeCapture = m_host->frame();
    m_captureInProgress = true;
    m_captureCancellationWindowRestore = bringToFront ? CaptureCancellationWindowRestore::foreground : CaptureCancellationWindowRestore::background;
    m_host->hide();
}

void MainWindowVM::endCapture(CaptureCancellationWindowRestore restore) {
    if (!m_captureInProgress) {
        m_savedFrameBeforeCapture.reset();
        m_captureCancellationWindowRestore = CaptureCancellationWindowRestore::none;
        return;
    }
    const std::optional<QRect> frame = std::exchange(m_savedFrameBeforeCapture, std::nullopt);
    m_captureInProgress = false;
    m_captureCancellationWindowRestore = CaptureCancellationWindowRestore::none;
    switch (restore) {
    case CaptureCancellationWindowRestore::none:
        return;
    case CaptureCancellationWindowRestore::background:
        if (m_host && m_host->exists())
            m_host->showBehind(frame);
        return;
    case CaptureCancellationWindowRestore::foreground:
        if (m_host)
            m_host->show(frame);
        return;
    }
}

void MainWindowVM::bringWindowForward() {
    if (m_captureInProgress)
        endCapture(CaptureCancellationWindowRestore::foreground);
    else if (m_host)
        m_host->show();
    if (m_host)
        m_host->showAndFocusCanvas();
}

void MainWindowVM::showCapturedEntry(const CaptureResult& result, const QString& filePath, const QString& entryId) {
    // Edits of the image being replaced, made within the autosave delay, are written
    // first, as any other switch does; the hand-off itself asks nothing.
    flushPendingAutosaves();
    keepUnwrittenEdits();
    m_isShowingVideo = false;
    setCurrentEntryFileURL(filePath);
    publishCurrentEntryId(entryId);
    setUserSavedURL(std::nullopt);
    setMode(editorForCapture(result));
    configureAutosave(pathRemovingExtension(filePath) + QStringLiteral(".vesk"));
    bringWindowForward();
}

void MainWindowVM::showUnsavedCapture(const CaptureResult& result, const QString& reason) {
    flushPendingAutosaves();
    keepUnwrittenEdits();
    m_isShowingVideo = false;
    setCurrentEntryFileURL(std::nullopt);
    publishCurrentEntryId(std::nullopt);
    setUserSavedURL(std::nullopt);
    // No file and no entry: nothing to autosave to, until the user exports it.
    stopImageAutosave();
    setMode(editorForCapture(result));
    bringWindowForward();
    warn(localized("Capture not saved"), reason);
}

// ----- A finished recording -----------------------------------------------------------------

void MainWindowVM::clearForRecording() {
    // As any switch does, edits made within the autosave delay are written first.
    flushPendingAutosaves();
    keepUnwrittenEdits();
    // An image with no file behind it (a capture whose file could not be written) exists
    // only here: it stays until the recording opens, and that switch asks about it.
    if (imageEditorOf(m_mode) && !m_currentEntryFileURL)
        return;
    emptyWindow();
}

void MainWindowVM::showMainWindow() {
    if (m_host)
        m_host->show();
}

void MainWindowVM::openFirstEntry() {
    const std::vector<HistoryEntry>& entries = m_store.entries();
    if (entries.empty())
        return;
    const HistoryEntry first = entries.front();
    // The usual question covers edits; an image with no file is lost without edits too.
    if (imageEditorOf(m_mode) && !m_currentEntryFileURL && !hasUnsavedWork()) {
        if (!userDiscardsUnsavedWork())
            return;
        emptyWindow();
    }
    openEntry(first, true);
}

void MainWindowVM::showRecordingNotice(const QString& text) {
    if (m_host)
        m_host->showRecordingNotice(text);
    else
        AppLogger::log(QStringLiteral("[MainWindowVM] ") + text, LogLevel::warning);
}

} // namespace vesk
