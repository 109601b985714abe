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
#include "video/model/SaveEditedCopyWork.h"
#include "video/model/VideoEditorVM.h"

#include <QFileInfo>
#include <QPointer>

namespace vesk {
namespace {

QString modeName(MainWindowMode mode) {
    switch (mode) {
    case MainWindowMode::loadingVideo: return QStringLiteral("loadingVideo");
    case MainWindowMode::image: return QStringLiteral("image");
    case MainWindowMode::video: return QStringLiteral("video");
    case MainWindowMode::empty: break;
    }
    return QStringLiteral("empty");
}

QString sizeText(const QImage& image) {
    return QString::number(image.width()) + QStringLiteral("×") + QString::number(image.height());
}

} // namespace

bool MainWindowVM::copyCurrentMedia() {
    setCopyFailureReported(false);
    const QString entry = m_currentEntryId.value_or(QStringLiteral("nil"));
    const QString file = m_currentEntryFileURL ? QFileInfo(*m_currentEntryFileURL).fileName() : QStringLiteral("nil");
    const bool video = isCurrentMediaVideo();
    AppLogger::log(QStringLiteral("[Cmd+C] copyCurrentMedia entry=") + entry + QStringLiteral(" file=") + file +
                       QStringLiteral(" mode=") + modeName(mode()) + QStringLiteral(" video=") +
                       (video ? QStringLiteral("true") : QStringLiteral("false")),
                   LogLevel::info);
    if (video) {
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
    const bool copied = copyCurrentEdit();
    AppLogger::log(QStringLiteral("[Cmd+C] copyCurrentEdit result=") + (copied ? QStringLiteral("true") : QStringLiteral("false")) +
                       QStringLiteral(" entry=") + entry + QStringLiteral(" file=") + file,
                   LogLevel::info);
    return copied;
}

void MainWindowVM::startVideoFallbackCopy(const QString& moviePath, const std::optional<QString>& entryId) {
    const QPointer<MainWindowVM> self(this);
    whenDurationKnown(moviePath, [self, moviePath, entryId](double duration) {
        if (!self)
            return;
        if (!(duration > 0)) {
            self->m_beeper.beep();
            return;
        }
        const QString entryText = entryId.value_or(QStringLiteral("nil"));
        if (self->m_currentEntryId != entryId || self->m_currentEntryFileURL != moviePath) {
            AppLogger::log(QStringLiteral("[Cmd+C] Video fallback copy cancelled: selection changed while awaiting entry=") + entryText,
                           LogLevel::info);
            return;
        }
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

bool MainWindowVM::copyCurrentEdit() {
    setCopyFailureReported(false);
    std::optional<QImage> image;
    if (const std::shared_ptr<EditorVM>& editor = imageEditorOf(m_mode)) {
        editor->commitPendingOutputSize();
        image = editor->renderOutputImage();
        if (!image) {
            // The editor tells the user itself; the caller's notice stays away.
            setCopyFailureReported(true);
            editor->reportCompositeRenderFailure(QStringLiteral("copy"));
            return false;
        }
    } else {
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
    if (!ClipboardSvc::writeImage(*image, QStringLiteral("[Cmd+C] current image"))) {
        AppLogger::log(QStringLiteral("[Cmd+C] Failed to copy the composite image to the clipboard size=") + sizeText(*image),
                       LogLevel::error);
        return false;
    }
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kDidCopyImage));
    AppLogger::log(QStringLiteral("[Cmd+C] Image written to the clipboard size=") + sizeText(*image), LogLevel::info);
    return true;
}

} // namespace vesk
