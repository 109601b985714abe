// Copy of the current media: the open image's output, or the file on screen decoded, on
// the clipboard. Recordings wait for the video export.
#include "app/model/MainWindowVM.h"

#include "capture/ClipboardSvc.h"
#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/NotificationHub.h"

#include <QFileInfo>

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
        // The edited movie is rendered by the video export; until it lands there is
        // nothing to put on the clipboard, and the caller says so.
        AppLogger::log(QStringLiteral("[MainWindowVM] Video export is not available yet"), LogLevel::warning);
        return false;
    }
    const bool copied = copyCurrentEdit();
    AppLogger::log(QStringLiteral("[Cmd+C] copyCurrentEdit result=") + (copied ? QStringLiteral("true") : QStringLiteral("false")) +
                       QStringLiteral(" entry=") + entry + QStringLiteral(" file=") + file,
                   LogLevel::info);
    return copied;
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
