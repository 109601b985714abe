// The press: which gesture a left press on the canvas starts. The modifier gestures of
// the selection tool, double-clicks on text, the handles of the selected or hovered
// layer, the canvas handles and the layers themselves are tried in a fixed order before
// the current tool's own press; the first that applies wins.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasHandles.h"
#include "editor/canvas/CanvasLayerBuilders.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "layers/CutOutLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/RegionFillTask.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>

namespace vesk {
namespace {

// Arrow ends, bend points, callout tails, the rotate handle and a loupe's source are
// grabbed within 10 image units at any zoom.
constexpr double kSpecialHandleReach = 10;

bool noLayerTool(ToolKind tool) { return tool == ToolKind::eraser || tool == ToolKind::crop || tool == ToolKind::cutout; }

} // namespace

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event); // the right button is the context menu's
        return;
    }
    press(*event, 1);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt makes the second press of a double-click this event.
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    press(*event, 2);
}

EditorSnapshot CanvasView::snapshot() const { return m_vm.makeSnapshot(); }

void CanvasView::resizeChromeNeedsDisplay() {
    if (onCanvasResizeChromeNeedsDisplay)
        onCanvasResizeChromeNeedsDisplay();
}

void CanvasView::hideArrowPanel() {
    if (m_arrowPanel)
        m_arrowPanel->hidePanel();
}

LayerPtr CanvasView::pickAt(QPointF p, bool picturesBlock) const {
    const LayerList& layers = m_vm.layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const LayerPtr& layer = *it;
        if (!layer->hitTest(p))
            continue;
        // A pasted picture is the background of what lies on it: nothing under it is picked.
        if (layer->kind() == LayerKind::pasteImage)
            return layer->isLocked() || picturesBlock ? nullptr : layer;
        if (!layer->isLocked())
            return layer;
    }
    return nullptr;
}

void CanvasView::press(const QMouseEvent& event, int clickCount) {
    m_leftDown = true;
    holdFullRateMotion(true);
    m_pointer = PointerGesture::None{};
    // An open text edit ends with a press elsewhere on the canvas, kept.
    if (m_gesture.textField)
        endTextEditing(true);
    const QPointF p = imagePoint(event);
    const ToolKind tool = m_vm.currentTool();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool shift = modifiers.testFlag(Qt::ShiftModifier), alt = modifiers.testFlag(Qt::AltModifier);
    const bool selection = tool == ToolKind::selection;

    if (tool == ToolKind::eraser) {
        beginEraserStroke(p);
        pointerChanged();
        return;
    }
    if (selection && alt && !shift && pressUnlocks(p))
        return;
    if (!(selection && shift && !alt))
        m_vm.clearMultiSelection();
    if (selection && shift && !alt && pressTogglesMembership(p))
        return;
    if (m_vm.styles()->ocrRegionPickMode()) {
        // Nothing else is hit while a region for text recognition is picked.
        m_pointer = PointerGesture::OcrRegion{p, std::nullopt};
        pointerChanged();
        return;
    }
    if (clickCount == 2 && !noLayerTool(tool) && pressEditsText(p))
        return;
    if (pressGrabsArrowHandle(p) || pressGrabsCalloutTail(p) || pressGrabsRotateHandle(p) ||
        pressGrabsMagnifierSource(p) || pressGrabsLayerHandle(p) || pressGrabsCutOutHandle(p) ||
        ((tool == ToolKind::cutout || !m_hoveredGenericLayer) && pressGrabsCanvasHandle(p))) {
        pointerChanged();
        return;
    }
    if (tool == ToolKind::cutout) {
        pressCutOutTool(p, modifiers);
        return;
    }
    if (tool == ToolKind::crop) {
        m_pointer = PointerGesture::Crop{p, snapshot(), std::nullopt};
        pointerChanged();
        return;
    }
    if (selection) {
        pressPicksOrStartsMarquee(p, modifiers);
        return;
    }
    if (pressPicksWithDrawingTool(p, modifiers))
        return;
    pressTool(p);
}

bool CanvasView::pressUnlocks(QPointF p) {
    const LayerList& layers = m_vm.layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!(*it)->hitTest(p))
            continue;
        if (!(*it)->isLocked())
            return false;
        // Unlocking changes the layer in place and is not part of the history.
        (*it)->setLocked(false);
        m_vm.announceChange();
        m_vm.setArrowKeyMergeSnapshot(std::nullopt);
        pointerChanged();
        return true;
    }
    return false;
}

bool CanvasView::pressTogglesMembership(QPointF p) {
    const LayerPtr picked = pickAt(p);
    if (!picked)
        return false; // an additive marquee starts instead
    LayerIdSet set = m_vm.multiSelection();
    if (const LayerPtr& single = m_vm.selectedLayer())
        set.insert(layerId(single));
    if (!set.erase(layerId(picked)))
        set.insert(layerId(picked));
    m_vm.setMultiSelection(std::move(set));
    m_vm.setSelectedLayer(nullptr);
    m_vm.setPanelTargetArrow(nullptr);
    m_vm.setArrowKeyMergeSnapshot(std::nullopt);
    hideArrowPanel();
    m_hoveredArrow.reset();
    setHoveredGenericLayer(nullptr);
    pointerChanged();
    return true;
}

bool CanvasView::pressEditsText(QPointF p) {
    const bool fromSelection = m_vm.currentTool() == ToolKind::selection;
    const LayerPtr picked = pickAt(p);
    if (isLayerKind(picked, LayerKind::text)) {
        m_vm.setCurrentTool(ToolKind::text);
        beginTextEditing(std::static_pointer_cast<const TextLayer>(picked), fromSelection, p);
        pointerChanged();
        return true;
    }
    if (isLayerKind(picked, LayerKind::callout)) {
        m_vm.setCurrentTool(ToolKind::callout);
        m_vm.setSelectedLayer(picked);
        beginCalloutEditing(std::static_pointer_cast<const CalloutLayer>(picked), false, fromSelection);
        pointerChanged();
        return true;
    }
    return false;
}

bool CanvasView::pressGrabsArrowHandle(QPointF p) {
    const ArrowPtr arrow = m_hoveredArrow ? m_hoveredArrow : m_vm.panelTargetArrow();
    if (!arrow)
        return false;
    using Kind = CanvasHandles::ArrowHandleKind;
    const auto handles = CanvasHandles::arrowHandlePoints(*arrow);
    // Ends, the bend point, the quarter points, then the second control point.
    for (const Kind kind : {Kind::start, Kind::end, Kind::mid, Kind::quarter1, Kind::quarter2, Kind::mid2})
        for (const auto& [handle, at] : handles)
            if (handle == kind && distance(at, p) < kSpecialHandleReach) {
                m_vm.setSelectedLayer(arrow);
                m_vm.setPanelTargetArrow(arrow);
                m_pointer = PointerGesture::ArrowHandle{kind, snapshot(), false, p};
                return true;
            }
    return false;
}

bool CanvasView::pressGrabsCalloutTail(QPointF p) {
    const LayerPtr& selected = m_vm.selectedLayer();
    if (!isLayerKind(selected, LayerKind::callout))
        return false;
    const auto tips = CanvasHandles::calloutTailPoints(static_cast<const CalloutLayer&>(*selected));
    for (std::size_t i = 0; i < tips.size(); ++i)
        if (distance(tips[i], p) < kSpecialHandleReach) {
            m_pointer = PointerGesture::CalloutTail{i, snapshot(), false};
            return true;
        }
    return false;
}

bool CanvasView::pressGrabsRotateHandle(QPointF p) {
    const LayerPtr& selected = m_vm.selectedLayer();
    if (!selected)
        return false;
    const auto handle = CanvasHandles::rotateHandle(*selected);
    const auto frame = CanvasHandles::rotateFrame(*selected);
    if (!handle || !frame || !CanvasHandles::rotateHandleVisible(handle->handle + drawOrigin(), m_documentSize) ||
        !(distance(handle->handle, p) < kSpecialHandleReach))
        return false;
    const QPointF c = frame->rect.center();
    // The offset between the pointer's angle and the shape's turn: the shape does not
    // jump when the drag begins.
    const double offset = std::atan2(p.y() - c.y(), p.x() - c.x()) - frame->rotation;
    m_pointer = PointerGesture::Rotate{snapshot(), false, offset};
    return true;
}

bool CanvasView::pressGrabsMagnifierSource(QPointF p) {
    const LayerPtr& selected = m_vm.selectedLayer();
    if (!isLayerKind(selected, LayerKind::magnify) ||
        !(distance(CanvasHandles::magnifierSourcePoint(static_cast<const MagnifyLayer&>(*selected)), p) <
          kSpecialHandleReach))
        return false;
    m_pointer = PointerGesture::MagnifierSource{snapshot(), false};
    return true;
}

bool CanvasView::pressGrabsLayerHandle(QPointF p) {
    // A handle of the selected layer first, then of any layer under the pointer (not with
    // the tools that make no layers of their own).
    if (const auto index = selectedLayerHandle(p)) {
        if (const auto frame = CanvasHandles::resizableRect(*m_vm.selectedLayer())) {
            m_pointer = PointerGesture::LayerResize{*index, p, *frame, snapshot(), false};
            return true;
        }
    }
    if (noLayerTool(m_vm.currentTool()))
        return false;
    const auto hit = layerResizeHandle(p);
    if (!hit)
        return false;
    const auto& [layer, index] = *hit;
    m_vm.setSelectedLayer(layer);
    m_pointer = PointerGesture::LayerResize{index, p, CanvasHandles::resizableRect(*layer).value_or(QRectF()),
                                            snapshot(), false};
    m_vm.setPanelTargetArrow(nullptr);
    hideArrowPanel();
    return true;
}

bool CanvasView::pressGrabsCutOutHandle(QPointF p) {
    const LayerList& layers = m_vm.layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const LayerPtr& layer = *it;
        if (layer->isLocked() && layer->kind() == LayerKind::pasteImage && layer->hitTest(p))
            return false;
        if (layer->isLocked() || layer->kind() != LayerKind::cutOut)
            continue;
        const QRectF rect = static_cast<const CutOutLayer&>(*layer).fields().rect;
        const auto index = cutOutHandle(p, rect);
        if (!index)
            continue;
        m_vm.setSelectedLayer(layer);
        m_vm.adoptCutOutStyle(static_cast<const CutOutLayer&>(*layer));
        m_pointer = PointerGesture::LayerResize{*index, p, rect, snapshot(), false};
        m_vm.setPanelTargetArrow(nullptr);
        hideArrowPanel();
        return true;
    }
    return false;
}

bool CanvasView::pressGrabsCanvasHandle(QPointF p) {
    const auto index = canvasHandle(p);
    if (!index)
        return false;
    m_pointer = PointerGesture::CanvasHandle{*index, p, shownCanvasRect(), snapshot(), std::nullopt};
    resizeChromeNeedsDisplay();
    return true;
}

void CanvasView::pressCutOutTool(QPointF p, Qt::KeyboardModifiers modifiers) {
    const LayerPtr picked = pickAt(p);
    if (isLayerKind(picked, LayerKind::cutOut)) {
        // An existing cut-out is moved, not cut again.
        m_vm.setSelectedLayer(picked);
        m_vm.adoptCutOutStyle(static_cast<const CutOutLayer&>(*picked));
        beginSelectionDrag(picked, modifiers, p);
    } else {
        m_vm.setSelectedLayer(nullptr);
        m_hoveredArrow.reset();
        m_pointer = PointerGesture::CutOutBand{p, std::nullopt};
        m_gesture.cutOutCursorPos = p;
    }
    m_vm.setPanelTargetArrow(nullptr);
    hideArrowPanel();
    pointerChanged();
}

bool CanvasView::pressPicksWithDrawingTool(QPointF p, Qt::KeyboardModifiers modifiers) {
    // Steps can be placed on pasted pictures; other drawing tools pick them.
    const LayerPtr picked = pickAt(p, m_vm.currentTool() == ToolKind::step);
    if (picked) {
        m_vm.setSelectedLayer(picked);
        beginSelectionDrag(picked, modifiers, p);
        adoptToolAndStyle(picked);
        pointerChanged();
        return true;
    }
    if (m_vm.selectedLayer()) {
        m_vm.setSelectedLayer(nullptr);
        m_vm.setPanelTargetArrow(nullptr);
        hideArrowPanel();
        pointerChanged();
    }
    return false;
}

void CanvasView::pressPicksOrStartsMarquee(QPointF p, Qt::KeyboardModifiers modifiers) {
    if (const LayerPtr picked = pickAt(p)) {
        m_vm.setSelectedLayer(picked);
        beginSelectionDrag(picked, modifiers, p);
        adoptToolAndStyle(picked);
    } else {
        m_pointer = PointerGesture::Marquee{p, p, modifiers.testFlag(Qt::ShiftModifier), m_vm.selectedLayer()};
    }
    pointerChanged();
}

void CanvasView::beginSelectionDrag(const LayerPtr& layer, Qt::KeyboardModifiers modifiers, QPointF p) {
    PointerGesture::LayerMove move;
    move.selectionDragLayer = layer;
    move.selectionDragOrigin = p;
    move.selectionDragInitialLayer = layer;
    move.selectionPreMoveSnapshot = snapshot();
    move.selectionDupPending = modifiers.testFlag(Qt::AltModifier);
    m_pointer = std::move(move);
}

void CanvasView::adoptToolAndStyle(const LayerPtr& layer) {
    if (!layer || !layer->kind())
        return;
    const LayerKind kind = *layer->kind();
    if (kind == LayerKind::arrow) {
        m_vm.setCurrentTool(ToolKind::arrow);
        showArrowPanel(std::static_pointer_cast<const ArrowLayer>(layer));
        return;
    }
    // The tool is set before the style is adopted.
    switch (kind) {
    case LayerKind::text: m_vm.setCurrentTool(ToolKind::text); break;
    case LayerKind::callout:
        m_vm.setCurrentTool(ToolKind::callout);
        m_vm.adoptCalloutStyle(static_cast<const CalloutLayer&>(*layer));
        break;
    case LayerKind::rect: m_vm.setCurrentTool(ToolKind::rect); break;
    case LayerKind::ellipse: m_vm.setCurrentTool(ToolKind::ellipse); break;
    case LayerKind::polygon: m_vm.setCurrentTool(ToolKind::polygon); break;
    case LayerKind::stamp: m_vm.setCurrentTool(ToolKind::stamp); break;
    case LayerKind::mosaic:
        m_vm.setCurrentTool(ToolKind::mosaic);
        m_vm.adoptMosaicStyle(static_cast<const MosaicLayer&>(*layer));
        break;
    case LayerKind::highlighter:
        m_vm.setCurrentTool(ToolKind::highlighter);
        m_vm.adoptHighlighterStyle(static_cast<const HighlighterLayer&>(*layer));
        break;
    case LayerKind::simplify: m_vm.setCurrentTool(ToolKind::simplify); break;
    case LayerKind::cutOut:
        m_vm.setCurrentTool(ToolKind::cutout);
        m_vm.adoptCutOutStyle(static_cast<const CutOutLayer&>(*layer));
        break;
    default: break; // lines, pens, steps, loupes, spotlights, fills, pictures: the tool stays
    }
    m_vm.setPanelTargetArrow(nullptr);
    hideArrowPanel();
}

void CanvasView::pressTool(QPointF p) {
    ToolStyleState& styles = *m_vm.styles();
    const ToolKind tool = m_vm.currentTool();
    switch (tool) {
    case ToolKind::pen:
        styles.setPenAccumulated({p});
        m_pointer = PointerGesture::PenStroke{p, false, nullptr};
        break;
    case ToolKind::callout: m_pointer = PointerGesture::CalloutDraw{p, p, std::nullopt}; break;
    case ToolKind::mosaic:
        if (styles.mosaicShape() == MosaicShape::polygon) {
            m_pointer = PointerGesture::FreeformMosaic{p, {p}, false, nullptr};
            break;
        }
        [[fallthrough]];
    default: m_pointer = PointerGesture::TwoPoint{p, false, nullptr}; break;
    }
    // The tools that act at the press.
    switch (tool) {
    case ToolKind::text: beginTextEditing(nullptr, false, p); break;
    case ToolKind::step:
        placeLayer(CanvasLayerBuilders::makeStepLayer(styles, p), ToolKind::step);
        styles.setStepCount(styles.stepCount() + 1); // the next badge gets the next number
        break;
    case ToolKind::stamp: placeLayer(CanvasLayerBuilders::makeStampLayer(styles, p), ToolKind::stamp); break;
    case ToolKind::magnify: placeLayer(CanvasLayerBuilders::makeMagnifyLayer(styles, p), std::nullopt); break;
    case ToolKind::fill:
        if (styles.fillMode() == FillMode::fullImage) {
            placeLayer(CanvasLayerBuilders::makeFullImageFill(styles), std::nullopt);
            break;
        }
        startRegionFill(p, styles.fillMode() == FillMode::global);
        return; // a region fill draws nothing at the press
    default: break;
    }
    pointerChanged();
}

void CanvasView::placeLayer(const LayerPtr& layer, std::optional<ToolKind> recentStyleOf) {
    m_vm.addLayer(layer);
    m_vm.growCanvasToFitLayers();
    if (recentStyleOf)
        m_vm.recordRecentStyle(*recentStyleOf);
}

void CanvasView::startRegionFill(QPointF p, bool globalMode) {
    ToolStyleState& styles = *m_vm.styles();
    if (styles.fillRegionBusy())
        return; // one fill at a time
    const CanvasLayerBuilders::RegionFillStyle style = CanvasLayerBuilders::regionFillStyle(styles, globalMode);
    // The fill reads the base image alone, as it is now; its result fits only that image.
    const QImage base = m_vm.baseImage();
    const QUuid identity = m_vm.baseIdentity();
    const qint64 key = base.cacheKey();
    styles.setFillRegionBusy(true);
    QPointer<CanvasView> canvas(this);
    EditorVM* vm = &m_vm;
    // The model receives the result, so the busy flag is cleared whatever became of the
    // canvas; a result for a canvas that is gone, or for a base image that was replaced
    // meanwhile (an undo, a cut-out, a turn), is dropped.
    RegionFillTask::start(globalMode, base, p, style.tolerance, vm,
                          [vm, canvas, style, p, identity, key](RegionFillTask::Result result) {
                              vm->styles()->setFillRegionBusy(false);
                              if (!canvas || !result || vm->baseIdentity() != identity ||
                                  vm->baseImage().cacheKey() != key)
                                  return;
                              vm->addLayer(CanvasLayerBuilders::makeRegionFillLayer(style, *result, p));
                              vm->growCanvasToFitLayers();
                              canvas->syncNow();
                          });
}

} // namespace vesk
