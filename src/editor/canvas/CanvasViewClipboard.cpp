// Copy and paste on the canvas: the edited image at its output scale goes to the
// clipboard with a short confirmation; a picture from the clipboard comes in as a new,
// selected layer.

#include "editor/canvas/CanvasView.h"

#include "capture/ClipboardSvc.h"
#include "editor/EditorVM.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/PasteboardReader.h"
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"
#include "foundation/SteadyClock.h"
#include "layers/PasteImageLayer.h"
#include "ui/SystemBeeper.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <algorithm>

namespace vesk {

std::optional<QImage> CanvasView::readPasteboardImage(const QMimeData& data) { return PasteboardReader::readImage(data); }

void CanvasView::copyImage() {
    // A size typed but not yet confirmed counts.
    m_vm.commitPendingOutputSize();
    const std::optional<QImage> image = m_vm.renderOutputImage();
    if (!image) {
        m_vm.reportCompositeRenderFailure(QStringLiteral("copy"));
        return;
    }
    if (!ClipboardSvc::writeImage(*image, QStringLiteral("canvas")))
        return; // the clipboard writer reports its own failures
    QWidget* host = scrollArea() ? static_cast<QWidget*>(scrollArea()) : window() != this ? window() : nullptr;
    if (!host)
        return;
    CopyConfirmationOverlay::show(*host, CopyConfirmationOverlay::copied(),
                                  m_timers ? *m_timers : static_cast<TimerFactory&>(SystemClock::shared()));
}

void CanvasView::paste() {
    // A paste changes the document: an open edit ends first, kept.
    endTextEditing(true);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const std::optional<QImage> image = data ? readPasteboardImage(*data) : std::nullopt;
    if (!image) {
        appBeeper().beep();
        return;
    }
    insertPastedImage(*image);
}

void CanvasView::insertPastedImage(const QImage& image) {
    const QSizeF view = m_documentSize;
    const double w = image.width(), h = image.height();
    if (!(w > 0 && h > 0))
        return;
    // At most 80 % of the view each way, never enlarged, centred in the view.
    const double k = std::min({0.8 * view.width() / w, 0.8 * view.height() / h, 1.0});
    const QSizeF size(k * w, k * h);
    const QPointF origin =
        QPointF((view.width() - size.width()) / 2, (view.height() - size.height()) / 2) - drawOrigin();
    auto layer = PasteImageLayer::make({PasteImageLayer::rasterize(image), QRectF(origin, size)});
    m_vm.addLayer(layer);
    m_vm.clearMultiSelection();
    m_vm.setSelectedLayer(layer);
    m_vm.setPanelTargetArrow(nullptr);
    hideArrowPanel();
    m_vm.growCanvasToFitLayers();
    syncNow();
}

} // namespace vesk
