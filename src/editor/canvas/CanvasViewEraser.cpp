// A stroke of the eraser: a layer of the model from the press on, grown on every drag
// event and recorded as one undo step at the release, or dropped without a trace when it
// never touched the image. The model cuts only each new piece out of its erased base,
// and the canvas repaints only that piece (and what reads it, such as a loupe).

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasView.h"
#include "layers/LayerGeometry.h"

namespace vesk {
namespace {

// A point this close to the last one adds nothing to the stroke.
constexpr double kEraserMinStep = 0.5;

} // namespace

void CanvasView::beginEraserStroke(QPointF p) {
    m_vm.clearMultiSelection();
    m_vm.setSelectedLayer(nullptr);
    m_vm.setPanelTargetArrow(nullptr);
    hideArrowPanel();
    m_hoveredArrow.reset();
    setHoveredGenericLayer(nullptr);
    startEraserStroke(p);
    auto& stroke = std::get<PointerGesture::Eraser>(m_pointer);
    stroke.eraserPrevPoint = p;
    m_gesture.eraserCursorPos = p;
}

void CanvasView::startEraserStroke(QPointF p) {
    PointerGesture::Eraser stroke;
    stroke.eraserSessionSnapshot = snapshot();
    stroke.activeEraserLayer = EraserStrokeLayer::make({{p}, m_vm.styles()->eraserWidth()});
    m_pointer = stroke;
    m_vm.appendLayerWithoutUndo(stroke.activeEraserLayer);
}

void CanvasView::continueEraserStroke(QPointF p) {
    auto* stroke = std::get_if<PointerGesture::Eraser>(&m_pointer);
    if (!stroke || !stroke->activeEraserLayer) {
        startEraserStroke(p);
        return;
    }
    if (stroke->eraserPrevPoint && distance(*stroke->eraserPrevPoint, p) < kEraserMinStep)
        return;
    auto grown = stroke->activeEraserLayer->appending(p);
    m_vm.replaceLayer(stroke->activeEraserLayer, grown);
    stroke->activeEraserLayer = std::move(grown);
}

void CanvasView::endEraserStroke() {
    auto* stroke = std::get_if<PointerGesture::Eraser>(&m_pointer);
    if (!stroke)
        return;
    if (const auto& layer = stroke->activeEraserLayer) {
        const QRectF image(QPointF(0, 0), QSizeF(m_vm.baseImage().size()));
        const auto bounds = layer->strokeBounds();
        if (bounds && bounds->intersects(image)) {
            if (stroke->eraserSessionSnapshot)
                m_vm.pushUndo(*stroke->eraserSessionSnapshot);
        } else {
            m_vm.removeLayerWithoutUndo(layer); // a stroke wholly outside the image leaves no trace
        }
    }
    m_pointer = PointerGesture::None{};
}

void CanvasView::dragEraser(QPointF p) {
    continueEraserStroke(p);
    // The ring follows the pointer even when the point added nothing.
    if (auto* stroke = std::get_if<PointerGesture::Eraser>(&m_pointer))
        stroke->eraserPrevPoint = p;
    m_gesture.eraserCursorPos = p;
    pointerChanged(); // the ring's path and the stroke's growth only
}

} // namespace vesk
