// The drags that work on the canvas rectangle or the base image rather than on a layer:
// a canvas handle, a crop, the band of the cut-out tool and the rectangle picked for
// text recognition. Canvas-handle and crop drags show a pending rectangle and commit it
// at the release as one undo step.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasDragGeometry.h"
#include "editor/canvas/CanvasLayerBuilders.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "layers/LayerGeometry.h"

#include <QMouseEvent>

namespace vesk {
namespace {

// The smallest text-recognition region, and the smallest crop, on each side.
constexpr double kOcrRegionMin = 10;
constexpr double kCropMin = 20;

} // namespace

void CanvasView::keepImagePointAt(QPointF p, QPointF at) {
    // The document grows to the left or top with the pending canvas, which moves every
    // image point in it: scroll so that the point under the pointer stays there, or the
    // next event would map to a point further out and the canvas would run away.
    CanvasScrollArea* area = scrollArea();
    if (!area || area->canvas() != this)
        return;
    const QPointF now = transform().toViewport(p);
    if (std::abs(now.x() - at.x()) < 0.5 && std::abs(now.y() - at.y()) < 0.5)
        return;
    area->scrollDocumentPointTo(p + drawOrigin(), at);
}

bool CanvasView::dragRegion(const QMouseEvent& event, QPointF p) {
    namespace G = PointerGesture;
    if (auto* g = std::get_if<G::CanvasHandle>(&m_pointer)) {
        const QPointF d = p - g->handleDragStart;
        g->pendingCanvasRect = CanvasDragGeometry::canvasHandleRect(g->activeHandleIndex, g->origCanvasRect, d.x(), d.y());
        resizeChromeNeedsDisplay();
        pointerChanged(); // the document follows the pending rectangle
        keepImagePointAt(p, event.position());
        return true;
    }
    if (auto* g = std::get_if<G::Crop>(&m_pointer)) {
        if (m_vm.currentTool() == ToolKind::crop) {
            g->pendingCanvasRect = CanvasDragGeometry::cropRect(g->cropToolDragStart, p);
            resizeChromeNeedsDisplay();
            pointerChanged();
        }
        return true;
    }
    if (auto* g = std::get_if<G::CutOutBand>(&m_pointer)) {
        if (m_vm.currentTool() == ToolKind::cutout) {
            m_gesture.cutOutCursorPos = p;
            g->cutOutPendingRect = CanvasLayerBuilders::cutOutBand(
                m_vm.styles()->cutOutOrientation(), CanvasDragGeometry::rectBetween(g->dragStart, p), m_vm.canvasRect());
            pointerChanged(); // repaints the old and the new band and guide
        }
        return true;
    }
    return false;
}

bool CanvasView::releaseRegion(QPointF p) {
    namespace G = PointerGesture;
    if (auto* g = std::get_if<G::CanvasHandle>(&m_pointer)) {
        // A handle released where it started records nothing.
        if (g->pendingCanvasRect && !sameRect(*g->pendingCanvasRect, m_vm.canvasRect()))
            m_vm.setCanvasRect(*g->pendingCanvasRect, g->dragPreSnapshot);
        const QPointF at = transform().toViewport(p);
        m_pointer = G::None{};
        resizeChromeNeedsDisplay();
        syncNow();
        keepImagePointAt(p, at);
        return true;
    }
    if (auto* g = std::get_if<G::Crop>(&m_pointer)) {
        const auto& r = g->pendingCanvasRect;
        if (m_vm.currentTool() == ToolKind::crop && r && r->width() >= kCropMin && r->height() >= kCropMin)
            m_vm.setCanvasRect(*r, g->dragPreSnapshot); // not clipped to the image
        resizeChromeNeedsDisplay();
        return true;
    }
    if (auto* g = std::get_if<G::CutOutBand>(&m_pointer)) {
        if (m_vm.currentTool() == ToolKind::cutout) {
            const ToolStyleState& s = *m_vm.styles();
            auto band = g->cutOutPendingRect;
            if (!band)
                band = CanvasLayerBuilders::cutOutBand(s.cutOutOrientation(),
                                                       CanvasDragGeometry::rectBetween(g->dragStart, p), m_vm.canvasRect());
            // The model may still refuse the band; it then changes nothing.
            if (band)
                m_vm.applyCutOut(s.cutOutOrientation(), s.cutOutEdgeStyle(), *band, s.cutOutEdgeDensity(),
                                 s.cutOutEdgeDepth());
            m_gesture.cutOutCursorPos = p;
        }
        return true;
    }
    return false;
}

void CanvasView::releaseOcrRegion() {
    ToolStyleState& s = *m_vm.styles();
    const auto* g = std::get_if<PointerGesture::OcrRegion>(&m_pointer);
    const QRectF r = g && g->ocrRegionPendingRect ? *g->ocrRegionPendingRect : QRectF();
    s.setOcrRegionPickMode(false);
    // Both handlers are taken off the model before either runs: a handler may start a
    // new pick.
    const auto handler = s.ocrRegionHandler();
    const auto cancel = s.ocrRegionCancelHandler();
    s.setOcrRegionHandler({});
    s.setOcrRegionCancelHandler({});
    m_pointer = PointerGesture::None{};
    pointerChanged();
    if (r.width() >= kOcrRegionMin && r.height() >= kOcrRegionMin) {
        if (handler)
            handler(r);
    } else if (cancel) {
        cancel();
    }
}

} // namespace vesk
