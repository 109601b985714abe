// Drawing with a drag: the two-point tools, the pen, the free-form mosaic and the
// callout. The layer enters the model at the first event that builds one (its addition is
// the gesture's one undo step) and is rebuilt from the drag on every later event; the
// release grows the canvas to it and remembers the tool's style. A callout is previewed
// and added once, at the release.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasLayerBuilders.h"
#include "editor/canvas/CanvasView.h"
#include "layers/LayerGeometry.h"

#include <cmath>

namespace vesk {
namespace {

// A two-point drag draws nothing until it leaves this distance on either axis.
constexpr double kDeadZone = 3;
// The free-form mosaic takes a point only this far from the last one.
constexpr double kMosaicPointSpacing = 2;

} // namespace

void CanvasView::showDrawnLayer(LayerPtr& pendingLayer, bool& firstDone, LayerPtr layer) {
    if (!firstDone) {
        m_vm.addLayer(layer);
        firstDone = true;
    } else {
        // By identity: a fill that arrived during the drag lies on top now and stays.
        m_vm.replaceLayer(pendingLayer, layer);
    }
    pendingLayer = std::move(layer);
}

void CanvasView::dragDrawing(QPointF p, Qt::KeyboardModifiers modifiers) {
    namespace G = PointerGesture;
    ToolStyleState& styles = *m_vm.styles();
    const ToolKind tool = m_vm.currentTool();
    if (auto* pen = std::get_if<G::PenStroke>(&m_pointer); pen && tool == ToolKind::pen) {
        // Every event's point is kept, however close.
        auto points = styles.penAccumulated();
        points.push_back(p);
        styles.setPenAccumulated(points);
        showDrawnLayer(pen->pendingLayer, pen->penFirstDragDone,
                       CanvasLayerBuilders::makePenLayer(styles, std::move(points)));
        pointerChanged();
        return;
    }
    if (auto* callout = std::get_if<G::CalloutDraw>(&m_pointer); callout && tool == ToolKind::callout) {
        // Previewed only; nothing enters the model before the release.
        callout->pendingCalloutRect = CanvasLayerBuilders::calloutDragRect(callout->pendingCalloutTip, p);
        pointerChanged();
        return;
    }
    if (auto* mosaic = std::get_if<G::FreeformMosaic>(&m_pointer)) {
        auto& points = mosaic->mosaicPolygonPoints;
        if (points.empty() || distance(points.back(), p) >= kMosaicPointSpacing)
            points.push_back(p);
        if (auto layer = CanvasLayerBuilders::makeMosaicPolygonLayer(styles, points))
            showDrawnLayer(mosaic->pendingLayer, mosaic->mosaicPolygonFirstDragDone, std::move(layer));
        pointerChanged();
        return;
    }
    auto* twoPoint = std::get_if<G::TwoPoint>(&m_pointer);
    if (!twoPoint)
        return;
    const QPointF s = twoPoint->dragStart;
    if (!twoPoint->dragFirstMoveDone && !(std::abs(p.x() - s.x()) > kDeadZone) && !(std::abs(p.y() - s.y()) > kDeadZone))
        return; // once the layer exists, every event updates it, however small the move
    const auto [a, b] = CanvasLayerBuilders::constrainDrag(tool, modifiers, s, p);
    if (LayerPtr layer = CanvasLayerBuilders::makeDragLayer(tool, styles, a, b))
        showDrawnLayer(twoPoint->pendingLayer, twoPoint->dragFirstMoveDone, std::move(layer));
    pointerChanged();
}

void CanvasView::releaseDrawing() {
    namespace G = PointerGesture;
    ToolStyleState& styles = *m_vm.styles();
    const ToolKind tool = m_vm.currentTool();
    if (auto* mosaic = std::get_if<G::FreeformMosaic>(&m_pointer)) {
        if (mosaic->mosaicPolygonFirstDragDone && mosaic->pendingLayer) {
            m_vm.growCanvasToFitLayers();
            m_vm.recordRecentStyle(ToolKind::mosaic);
        }
        return;
    }
    if (auto* pen = std::get_if<G::PenStroke>(&m_pointer)) {
        if (pen->pendingLayer) {
            if (styles.penAccumulated().size() > 1) {
                m_vm.growCanvasToFitLayers();
                m_vm.recordRecentStyle(ToolKind::pen);
            } else {
                m_vm.removeLayerWithoutUndo(pen->pendingLayer);
            }
        }
        styles.setPenAccumulated({});
        return;
    }
    if (auto* twoPoint = std::get_if<G::TwoPoint>(&m_pointer)) {
        if (twoPoint->dragFirstMoveDone && twoPoint->pendingLayer) {
            m_vm.growCanvasToFitLayers();
            m_vm.recordRecentStyle(tool);
        }
        return;
    }
    const auto* callout = std::get_if<G::CalloutDraw>(&m_pointer);
    if (!callout || tool != ToolKind::callout)
        return;
    // A click or a short drag leaves no trace.
    const QRectF r = callout->pendingCalloutRect.value_or(QRectF());
    const QSizeF least = CanvasLayerBuilders::kCalloutMinSize;
    if (!(r.width() >= least.width() && r.height() >= least.height()))
        return;
    // The callout's text size follows the size of the bubble drawn.
    const double size = CalloutLayer::suggestedFontSize(styles.calloutShape(), r, styles.calloutPadding());
    styles.setFontSize(size);
    const auto layer = CanvasLayerBuilders::makeCalloutLayer(styles, r, callout->pendingCalloutTip, size);
    m_vm.addLayer(layer);
    beginCalloutEditing(layer, true, false);
}

} // namespace vesk
