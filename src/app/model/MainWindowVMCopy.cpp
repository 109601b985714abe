// Copy of the current media: the open image's output, or the file on screen decoded, on
// the clipboard; a recording's edited movie, rendered under the "Copying Video…" sheet,
// as a file on the clipboard.
#include "app/model/MainWindowVM.h"

#include "app/model/MainWindowPanels.h"
#include "capture/ClipboardSvc.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"
#include "foundation/SteadyClock.h"
#include "video/model/SaveEditedCopyWork.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>
#include <QPointer>

namespace vesk {
namespace {

// Used for the log line only. The empty mode breaks out to the last return, which also answers for
// a value outside the enumeration.
QString modeName(MainWindowMode mode) {
    switch (mode) {
    case MainWindowMode::loadingVideo: return QStringLiteral("loadingVideo");
    case MainWindowMode::image: return QStringLiteral("image");
    case MainWindowMode::video: return QStringLiteral("video");
    case MainWindowMode::empty: break;
    }
    return QStringLiteral("empty");
}

// A picture 800 wide and 600 high reads "800×600".
QString sizeText(QSize size) { return QString::number(size.width()) + QStringLiteral("×") + QString::number(size.height()); }

} // namespace

// The answer means different things by medium. For an image it is the outcome of the clipboard
// write. For a recording, true says only that the sheet was asked for or that the wait for the
// duration began; the clipboard may still hold its former content.
bool MainWindowVM::copyCurrentMedia() {
    // Cleared before any branch, so a report left from an earlier copy can't silence the notice
    // for this one; the recording branches below don't touch it again.
    setCopyFailureReported(false);
    const QString entry = m_currentEntryId.value_or(QStringLiteral("nil"));
    const QString file = m_currentEntryFileURL ? QFileInfo(*m_currentEntryFileURL).fileName() : QStringLiteral("nil");
    const bool video = isCurrentMediaVideo();
    AppLogger::log(QStringLiteral("[Cmd+C] copyCurrentMedia entry=") + entry + QStringLiteral(" file=") + file +
                       QStringLiteral(" mode=") + modeName(mode()) + QStringLiteral(" video=") +
                       (video ? QStringLiteral("true") : QStringLiteral("false")),
                   LogLevel::info);
    if (video) {
        // Checked ahead of both recording paths: startVideoFallbackCopy uses m_panels later
        // without a check of its own.
        if (!needsPanels("Copy"))
            return false;
        if (const std::shared_ptr<VideoEditorVM>& editor = videoEditorOf(m_mode)) {
            m_panels->presentCopySheet(localized("Copying Video…"), saveEditedCopyWork(editor));
            return true;
        }
        if (!m_currentEntryFileURL) {
            AppLogger::log(QStringLiteral("[Cmd+C] Video entry has no currentEntryFileURL entry=") + entry, LogLevel::warning);
            return false;
        }
        // A recording still loading: its copy starts once the duration is known. The
        // answer is given now; a failure later is the sheet's beep.
        startVideoFallbackCopy(*m_currentEntryFileURL, m_currentEntryId);
        return true;
    }
    // An empty window comes here too: with no editor and no readable file, copyCurrentEdit logs a
    // warning and returns false.
    const bool copied = copyCurrentEdit();
    AppLogger::log(QStringLiteral("[Cmd+C] copyCurrentEdit result=") + (copied ? QStringLiteral("true") : QStringLiteral("false")) +
                       QStringLiteral(" entry=") + entry + QStringLiteral(" file=") + file,
                   LogLevel::info);
    return copied;
}

// Copies a recording that has no editor on screen yet. It waits for the duration, makes sure the
// same item is still selected, then builds an editor of its own for the sheet to render from.
void MainWindowVM::startVideoFallbackCopy(const QString& moviePath, const std::optional<QString>& entryId) {
    const QPointer<MainWindowVM> self(this);
    whenDurationKnown(moviePath, [self, moviePath, entryId](double duration) {
        if (!self)
            return;
        // Written as a negation so that a NaN duration is refused as well; "duration <= 0" would
        // let it through.
        if (!(duration > 0)) {
            self->m_beeper.beep();
            return;
        }
        const QString entryText = entryId.value_or(QStringLiteral("nil"));
        // Both values are compared because either can stay the same alone: two movies without an
        // entry share an empty id and differ only in their path.
        if (self->m_currentEntryId != entryId || self->m_currentEntryFileURL != moviePath) {
            AppLogger::log(QStringLiteral("[Cmd+C] Video fallback copy cancelled: selection changed while awaiting entry=") + entryText,
                           LogLevel::info);
            return;
        }
        // Stays empty for a movie that has no entry, which is still copied. An id whose entry has
        // gone from the list ends the copy instead.
        std::optional<HistoryEntry> entry;
        if (entryId) {
            entry = self->entryWithId(*entryId);
            if (!entry) {
                AppLogger::log(QStringLiteral("[Cmd+C] Video fallback copy cancelled: history entry disappeared while awaiting entry=") +
                                   entryText,
                               LogLevel::info);
                return;
            }
        }
        // Never shown; it carries the entry's project, so the copy has the saved edits.
        // The work holds it until the sheet starts the copy, the copy while it runs.
        const std::shared_ptr<VideoEditorVM> editor = self->makeVideoEditor(moviePath, entry, duration);
        ExportWork work = [editor, copy = saveEditedCopyWork(editor)](const ExportSheetHandle& sheet) { return copy(sheet); };
        self->m_panels->presentCopySheet(localized("Copying Video…"), std::move(work));
    });
}

// Ties the preparation to the editor now in the mode. The old connections go first: their handlers
// hold the bare timer pointer, which would dangle once the timer is reset, and a former editor's
// changes would otherwise discard the new one's copy.
void MainWindowVM::watchCopyPreparation() {
    for (const QMetaObject::Connection& connection : m_copyPreparationConnections)
        disconnect(connection);
    m_copyPreparationConnections.clear();
    m_preparedCopy.reset();
    const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode);
    if (!editor) {
        m_copyPreparationTimer.reset();
        return;
    }
    if (!m_copyPreparationTimer)
        m_copyPreparationTimer = m_timers.createTimer(this, [this] { prepareCopy(); });
    // Every change of a burst moves the preparation further out: it costs a composite and
    // an encoding on a worker, made once the user pauses.
    Timer* timer = m_copyPreparationTimer.get();
    // The old copy is dropped at the change, not when the timer fires, so a copy command given
    // within the delay renders the picture itself.
    const auto restart = [this, timer] {
        m_preparedCopy.reset();
        timer->start(kCopyPreparationDelay);
    };
    m_copyPreparationConnections = {
        connect(editor.get(), &EditorVM::layersChanged, this, restart),
        connect(editor.get(), &EditorVM::canvasRectChanged, this, restart),
        connect(editor.get(), &EditorVM::outputScaleChanged, this, restart),
        connect(editor.get(), &EditorVM::baseIdentityChanged, this, restart),
    };
    // Unlike the autosave, this also starts without a change, so an image just opened gets its
    // copy ready too.
    restart();
}

void MainWindowVM::prepareCopy() {
    const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode);
    if (!editor)
        return;
    // Without a renderer nothing is prepared, and the copy command falls back to rendering for
    // itself.
    std::function<std::optional<QImage>()> render = editor->outputImageRenderer();
    if (!render)
        return;
    // The editor, its render revision and its output scale are kept as the key by which
    // writePreparedCopy decides whether the copy still fits.
    m_preparedCopy =
        PreparedCopy{ClipboardSvc::prepareImage(std::move(render)), editor.get(), editor->renderRevision(), editor->outputScale()};
}

// Three answers: empty means there is no usable copy and the caller must render; false means the
// write was tried and failed, and the caller stops; true means the image is on the clipboard and
// the notification is posted.
std::optional<bool> MainWindowVM::writePreparedCopy(EditorVM& editor) {
    // A copy made at revision 7 is refused once the editor reports 8, and one made for another
    // editor or scale is refused whatever its revision.
    if (!m_preparedCopy || m_preparedCopy->editor != &editor || m_preparedCopy->renderRevision != editor.renderRevision() ||
        !(m_preparedCopy->outputScale == editor.outputScale()))
        return std::nullopt;
    QSize size;
    const std::optional<bool> written = ClipboardSvc::writePrepared(*m_preparedCopy->copy, QStringLiteral("[Cmd+C] current image"), &size);
    if (!written)
        return std::nullopt;
    if (!*written) {
        AppLogger::log(QStringLiteral("[Cmd+C] Failed to copy the composite image to the clipboard size=") + sizeText(size),
                       LogLevel::error);
        return false;
    }
    // Posted here because copyCurrentEdit returns straight after this success and never reaches
    // its own post.
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kDidCopyImage));
    AppLogger::log(QStringLiteral("[Cmd+C] Image written to the clipboard size=") + sizeText(size), LogLevel::info);
    return true;
}

// Tries the cheapest source first: the prepared copy, then a fresh render of the open editor, and
// with no editor the file on screen, decoded.
bool MainWindowVM::copyCurrentEdit() {
    setCopyFailureReported(false);
    std::optional<QImage> image;
    if (const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode)) {
        // Must come before the prepared copy is matched and before the render, so both work with
        // the size the user has entered.
        editor->commitPendingOutputSize();
        // Made ready while the user paused after the last change: its PNG is encoded.
        if (const std::optional<bool> written = writePreparedCopy(*editor))
            return *written;
        image = editor->renderOutputImage();
        if (!image) {
            // The editor tells the user itself; the caller's notice stays away.
            setCopyFailureReported(true);
            editor->reportCompositeRenderFailure(QStringLiteral("copy"));
            return false;
        }
    } else {
        // A recording is left out, so a direct call while one is on screen ends in the warning
        // below. A failed read or decode ends there too, since the image then stays empty.
        if (m_currentEntryFileURL && !isCurrentMediaVideo()) {
            if (auto bytes = readBoundedFile(*m_currentEntryFileURL, kMaxImageFileBytes))
                image = decodeCheckedImage(*bytes);
        }
        if (!image || image->isNull()) {
            AppLogger::log(QStringLiteral("[Cmd+C] No image media available to copy entry=") +
                               m_currentEntryId.value_or(QStringLiteral("nil")) + QStringLiteral(" file=") +
                               (m_currentEntryFileURL ? QFileInfo(*m_currentEntryFileURL).fileName() : QStringLiteral("nil")),
                           LogLevel::warning);
            return false;
        }
    }
    bool written = false;
    // With an editor the encoded result is kept under the same key, so a second copy without a
    // change in between is served by writePreparedCopy. A null result leaves written false.
    if (const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode)) {
        // Kept as the copy made ready: the document is as it was drawn, so a copy made
        // on a worker now would only be made again, beside the user's next command.
        if (std::shared_ptr<const PreparedImageCopy> kept = ClipboardSvc::writeImageKept(*image, QStringLiteral("[Cmd+C] current image"))) {
            written = true;
            m_preparedCopy = PreparedCopy{std::move(kept), editor.get(), editor->renderRevision(), editor->outputScale()};
            // After an edit copied at once the delay is still running; left alone, it would
            // replace the copy just kept with an identical one.
            if (m_copyPreparationTimer)
                m_copyPreparationTimer->stop();
        }
    } else {
        // No editor means no revision to match against later, so nothing is kept.
        written = ClipboardSvc::writeImage(*image, QStringLiteral("[Cmd+C] current image"));
    }
    // The reported flag stays false here, unlike after a failed render, so telling the user is
    // left to the caller.
    if (!written) {
        AppLogger::log(QStringLiteral("[Cmd+C] Failed to copy the composite image to the clipboard size=") + sizeText(image->size()),
                       LogLevel::error);
        return false;
    }
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kDidCopyImage));
    AppLogger::log(QStringLiteral("[Cmd+C] Image written to the clipboard size=") + sizeText(image->size()), LogLevel::info);
    return true;
}

} // namespace vesk
