// The still road from a choice (or the display under the pointer) to the delivered
// capture: the pixels, the shutter, the image file, the editor, the clipboard and the
// library.
#include "capture/CaptureLibrary.h"
#include "capture/CaptureMgr.h"
#include "capture/ClipboardSvc.h"
#include "capture/ScreenCaptureSvc.h"
#include "capture/ScrollCapture.h"
#include "capture/ShutterSoundPlayer.h"
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/Localization.h"

#include <QFuture>
#include <QPointer>
#include <QUuid>

namespace vesk {
namespace {


// "1920×1080": the multiplication sign, which the log writes as an x.
QString imageSizeText(const QImage& image) { return QString::number(image.width()) + QChar(0x00D7) + QString::number(image.height()); }

} // namespace

void CaptureMgr::captureSelection(const Selection& result) {
    // The picture the user chose from is the overlay's frozen frame: cropping it gives
    // exactly what they saw, with no second grab racing a changing screen. A live grab
    // is the road only where the frame lacks the display or window (a desktop whose
    // overlay showed no picture of its own).
    const FrozenFrame& frame = selection().frozenFrame();
    const std::set<std::uint32_t> excluded = ScreenCaptureSvc::ownWindowNumbers();
    switch (result.kind) {
    case Selection::Kind::region:
        if (frame.display(result.displayId)) {
            deliver(frame.captureArea(result.displayId, result.rect));
            return;
        }
        ScreenCaptureSvc(source()).captureArea(result.displayId, result.rect, excluded).then(this, [this](std::optional<CaptureResult> r) {
            deliver(r);
        });
        return;
    case Selection::Kind::window:
        if (const ShareableWindow* window = frame.window(result.windowId); window && frame.display(result.displayId)) {
            deliver(frame.captureWindow(*window, result.displayId));
            return;
        }
        ScreenCaptureSvc(source()).captureWindow(result.windowId, excluded).then(this, [this](std::optional<CaptureResult> r) {
            deliver(r);
        });
        return;
    case Selection::Kind::cmdScroll:
        captureSelectedScroll(result);
        return;
    }
}

void CaptureMgr::captureWholeDisplay(std::uint32_t displayId) {
    ScreenCaptureSvc(source()).captureFullDisplay(displayId, ScreenCaptureSvc::ownWindowNumbers()).then(this, [this](std::optional<CaptureResult> r) {
        deliver(r);
    });
}

void CaptureMgr::deliver(const std::optional<CaptureResult>& result) {
    if (!result) {
        abandon(CaptureCancellationWindowRestore::foreground);
        return;
    }
    handleResult(*result);
}

void CaptureMgr::startScrollCapture() {
    if (!m_scroll) {
        AppLogger::log(QStringLiteral("[ScrollCapture] Scroll capture is not available yet"), LogLevel::warning);
        abandonWithStoredRestore();
        return;
    }
    const QPointer<CaptureMgr> weak(this);
    m_scroll->start([weak](std::optional<CaptureResult> result) {
        if (weak)
            weak->finishScrollCapture(result);
    });
}

void CaptureMgr::captureSelectedScroll(const Selection& result) {
    if (!m_scroll) {
        AppLogger::log(QStringLiteral("[ScrollCapture] Scroll capture is not available yet"), LogLevel::warning);
        abandon(CaptureCancellationWindowRestore::foreground);
        return;
    }
    if (m_scroll->hasSession()) {
        AppLogger::log(QStringLiteral("[ScrollCapture] Scroll capture session already active; ignoring the new request"),
                       LogLevel::warning);
        m_scroll->raiseSessionWindow();
        abandon(CaptureCancellationWindowRestore::foreground);
        return;
    }
    if (!m_scroll->ensureScrollPermissions()) {
        abandon(CaptureCancellationWindowRestore::foreground);
        return;
    }
    m_scroll->startSession(result.displayId, result.rect, [this](std::optional<CaptureResult> r) { finishSelectedScrollCapture(r); });
}

void CaptureMgr::finishScrollCapture(const std::optional<CaptureResult>& result) {
    if (!result) {
        abandonWithStoredRestore();
        return;
    }
    handleResult(*result);
}

void CaptureMgr::finishSelectedScrollCapture(const std::optional<CaptureResult>& result) {
    if (!result) {
        abandon(CaptureCancellationWindowRestore::foreground);
        return;
    }
    handleResult(*result);
}

void CaptureMgr::handleResult(const CaptureResult& result) {
    AppLogger::log(QStringLiteral("[CaptureMgr] handleResult mode=") + CaptureModes::toRaw(result.mode) + QStringLiteral(" size=")
            + imageSizeText(result.image), LogLevel::info);
    sendCaptureActive(false);
    shutter().play(kShutterInterval);
    if (!m_library) {
        deliverWritten(result, std::nullopt);
        return;
    }
    // The PNG is encoded and written on a worker; the rest goes on here once it is.
    m_library->writeImage(result)
        .then(this, [this, result](std::optional<QString> path) { deliverWritten(result, path); })
        .onCanceled(this, [this, result] { deliverWritten(result, std::nullopt); });
}

void CaptureMgr::deliverWritten(const CaptureResult& result, const std::optional<QString>& filePath) {
    // The grab and the encoder's buffers are gone; the editor, the clipboard and the
    // library take what they keep below.
    scheduleFreedMemoryReturn();
    if (!filePath) {
        // Kept out of the library, but not lost: the editor opens it unsaved, so the user
        // can still export or copy it.
        AppLogger::log(QStringLiteral("[CaptureMgr] ImageStore write failed"), LogLevel::error);
        if (m_host)
            m_host->showUnsavedCapture(result, localized("This capture could not be saved to the library: its image file "
                                                         "could not be written to the save folder. Export or copy it to keep it."));
        return;
    }
    const QString provisionalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_host)
        m_host->showCapturedEntry(result, *filePath, provisionalId);
    if (Cfg::shared().copyToClipboard() && ClipboardSvc::writeImage(result.image, QStringLiteral("capture")))
        AppLogger::log(QStringLiteral("[Clipboard] Written to the clipboard (") + imageSizeText(result.image) + QLatin1Char(')'), LogLevel::info);
    m_library->addCapture(result, *filePath);
    if (std::optional<QString> first = m_library->firstEntryId(); first && m_host)
        m_host->setCurrentEntryId(*first);
}

} // namespace vesk
