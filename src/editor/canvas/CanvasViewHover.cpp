// Hover tracking and the cursor of each tool and handle; the window events the canvas
// follows.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasHandles.h"
#include "editor/canvas/CanvasView.h"
#include "layers/LayerGeometry.h"

#include <QEvent>
#include <QMouseEvent>

#include <algorithm>

namespace vesk {

// Takes a pointer position in image coordinates, finds the topmost layer there, brings both hover
// fields up to date and then sets one cursor, the first matching rule returning early. The press
// code relies on the same fields and handle lookups, so the cursor shows what a press would grab.
// leaveEvent clears the hover state again. showEvent and a change of parent attach the view to its
// current window through watchWindow, whose event filter keeps the arrow panel in place. Once the
// view is retired, event() swallows the listed events before their handlers run.
void CanvasView::updateHover(QPointF p) {
    // 1. The topmost layer whose grown bounds hold the point and whose hit test takes it.
    LayerPtr hit;
    const LayerList& layers = m_vm.layers();
    // The list runs from bottom to top, so the reverse walk meets the topmost layer first. The
    // bounds test spares distant layers the hit test.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (rectContains(rectGrown((*it)->bounds(), 8), p) && (*it)->hitTest(p)) {
            hit = *it;
            break;
        }
    // 2. The hovered layer.
    if (hit != m_hoveredGenericLayer) {
        // Copied before the setter replaces the field, since invalidateHover needs both the layer
        // left and the layer entered.
        const LayerPtr old = m_hoveredGenericLayer;
        setHoveredGenericLayer(hit);
        invalidateHover(old, hit);
    }
    // 3. The hovered arrow.
    if (hit && hit->kind() == LayerKind::arrow) {
        // A hovered arrow is held in both fields; pressGrabsArrowHandle prefers this one to the
        // panel's target arrow.
        if (hit != m_hoveredArrow) {
            const LayerPtr old = m_hoveredArrow;
            m_hoveredArrow = std::static_pointer_cast<const ArrowLayer>(hit);
            invalidateHover(old, hit);
        }
    } else if (m_hoveredArrow) {
        const LayerPtr old = m_hoveredArrow;
        m_hoveredArrow.reset();
        invalidateHover(old, nullptr);
    }
    syncChrome();

    // 4. The cursor: the first rule that applies.
    const ToolKind tool = m_vm.currentTool();
    const ToolStyleState& styles = *m_vm.styles();
    if (styles.ocrRegionPickMode()) {
        setCursor(Qt::CrossCursor);
        return;
    }
    if (tool == ToolKind::eraser) {
        m_gesture.eraserCursorPos = p;
        setCursor(Qt::CrossCursor);
        gestureChanged();
        return;
    }
    if (const auto handle = selectedLayerHandle(p)) {
        setCursor(CanvasHandles::resizeCursor(*handle));
        return;
    }
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const LayerPtr& layer = *it;
        // A locked picture under the pointer covers the cut-outs beneath it. The break ends only
        // this search; the cursor rules below still run. pressGrabsCutOutHandle stops at the same
        // place.
        if (layer->isLocked() && layer->kind() == LayerKind::pasteImage && layer->hitTest(p))
            break;
        if (!layer->isLocked() && layer->kind() == LayerKind::cutOut) {
            if (const auto handle = cutOutHandle(p, *CanvasHandles::resizableRect(*layer))) {
                setCursor(CanvasHandles::resizeCursor(*handle));
                return;
            }
        }
    }
    if (tool != ToolKind::eraser && tool != ToolKind::crop && tool != ToolKind::cutout)
        if (const auto handle = layerResizeHandle(p)) {
            setCursor(CanvasHandles::resizeCursor(handle->second));
            return;
        }
    // A layer under the pointer takes precedence over the canvas handles, except with the cut-out
    // tool. press() applies the same rule through m_hoveredGenericLayer.
    if (tool == ToolKind::cutout || !hit)
        if (const auto handle = canvasHandle(p)) {
            setCursor(CanvasHandles::resizeCursor(*handle));
            return;
        }
    if (tool == ToolKind::cutout) {
        // The guide has to be invalidated where it was and where it is now, so the old position is
        // read before it is overwritten.
        const auto old = m_gesture.cutOutCursorPos;
        m_gesture.cutOutCursorPos = p;
        setCursor(hit && hit->kind() == LayerKind::cutOut ? Qt::OpenHandCursor : Qt::CrossCursor);
        invalidateCutOutGuide(old);
        invalidateCutOutGuide(p);
        gestureChanged();
        return;
    }
    if (!hit) {
        setCursor(tool == ToolKind::text ? Qt::IBeamCursor : Qt::ArrowCursor);
        return;
    }
    setCursor(Qt::OpenHandCursor);
}

void CanvasView::leaveEvent(QEvent* event) {
    if (m_gesture.eraserCursorPos) {
        m_gesture.eraserCursorPos.reset();
        gestureChanged();
    }
    m_hoveredArrow.reset();
    if (m_hoveredGenericLayer)
        setHoveredGenericLayer(nullptr);
    syncChrome();
    QWidget::leaveEvent(event);
}

void CanvasView::showEvent(QShowEvent* event) {
    // watchWindow and updateKeyMonitor change nothing when they are already set up for this
    // window, so repeated shows are harmless.
    watchWindow();
    updateKeyMonitor();
    syncNow();
    QWidget::showEvent(event);
}

void CanvasView::watchWindow() {
    QWidget* top = window();
    // Without a parent, window() returns the view itself, which needs no filter.
    if (top == m_watchedWindow || top == this)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool CanvasView::eventFilter(QObject* watched, QEvent* event) {
    // A child widget gets no Move event when its window moves, so the window has to be observed.
    // The event itself is passed on.
    if (!m_retired && watched == m_watchedWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        repositionArrowPanelIfVisible();
    return QWidget::eventFilter(watched, event);
}

bool CanvasView::event(QEvent* event) {
    if (m_retired) {
        // Until its deferred deletion a retired view may still be shown input, paints or
        // screen changes; every handler of those reads the model, which may be gone.
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::Show:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ScreenChangeInternal:
        case QEvent::ParentChange:
            event->accept();
            return true;
        default:
            // Other events still need the base handling, among them the deferred delete that ends
            // the view.
            return QWidget::event(event);
        }
    }
    switch (event->type()) {
    // Another screen can have another device pixel ratio, on which the painted device rectangles
    // depend, so a partial repaint would not do.
    case QEvent::ScreenChangeInternal:
        repaintAll();
        syncChrome();
        break;
    case QEvent::ParentChange:
        watchWindow();
        updateKeyMonitor();
        break;
    default: break;
    }
    return QWidget::event(event);
}

} // namespace vesk
