// Drags and releases: the dispatch to the gesture the press started, and the gestures
// that edit existing layers (arrow handles, callout tails, rotation, a loupe's source,
// resizing, moving with a copy on Alt and an axis lock on Shift) and the marquee. The
// model changes live without undo steps; the release records the state at the press as
// one undo step, only when the gesture changed something.

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasDragGeometry.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/ArrowPropertiesPanel.h"
#include "layers/CalloutLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <cmath>

namespace vesk {
namespace {

// Joins several lambdas into one object with all their call operators, so std::visit picks the one
// for the gesture held. The generic lambda given last is a template and loses to an exact match,
// so it takes only the gestures not named. With no deduction guide, this relies on C++20.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};

// Whether a layer's bounds meet the marquee; layers without area (eraser strokes,
// full-image fills) never do. A marquee may be a line.
bool meetsMarquee(const QRectF& marquee, const LayerPtr& layer) {
    // The comparisons below need left <= right and top <= bottom, so the bounds are standardized
    // first.
    const QRectF b = standardized(layer->bounds());
    if (!isFiniteRect(b) || b.isEmpty())
        return false;
    // Written out because QRectF::intersects is false for a rectangle without width or height.
    // Touching edges count: a marquee drawn straight down at x = 10 has left and right both 10 and
    // still meets a layer spanning x 5 to 20, if they share a height.
    return marquee.left() <= b.right() && b.left() <= marquee.right() && marquee.top() <= b.bottom() &&
           b.top() <= marquee.bottom();
}

// A marquee smaller than this both ways is a click on empty canvas.
constexpr double kMarqueeClick = 3;

} // namespace

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    // m_leftDown is tested as well as the event's button, so a button held down elsewhere and
    // moved in over the canvas does not drag.
    if (m_leftDown && event->buttons().testFlag(Qt::LeftButton)) {
        drag(*event);
    } else if (event->buttons() == Qt::NoButton && window()->isActiveWindow()) {
        // Hover follows the pointer only while the editor's window is the active one.
        updateHover(imagePoint(*event));
    }
    QWidget::mouseMoveEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_leftDown) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    release(*event);
}

// Turns off Qt's merging of mouse moves for a drag, so that strokes get every point. The attribute
// belongs to the whole application, so its earlier value is kept and put back. A second hold does
// not overwrite the kept value, and a release without a hold does nothing.
void CanvasView::holdFullRateMotion(bool hold) {
    if (hold && !m_motionCompressionBefore) {
        m_motionCompressionBefore = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
    } else if (!hold && m_motionCompressionBefore) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, *m_motionCompressionBefore);
        m_motionCompressionBefore.reset();
    }
}

// Copies the gesture in m_pointer into the flat state in m_gesture. Fields of gestures not held
// become empty, so nothing of an earlier one lingers. It has to be called after each change to
// m_pointer, or the two disagree.
void CanvasView::pointerChanged() {
    namespace G = PointerGesture;
    CanvasGestureState& g = m_gesture;
    const auto* marquee = std::get_if<G::Marquee>(&m_pointer);
    g.marqueeOrigin = marquee ? std::optional(marquee->marqueeOrigin) : std::nullopt;
    g.marqueeCurrent = marquee ? std::optional(marquee->marqueeCurrent) : std::nullopt;
    const auto* callout = std::get_if<G::CalloutDraw>(&m_pointer);
    g.pendingCalloutTip = callout ? std::optional(callout->pendingCalloutTip) : std::nullopt;
    g.pendingCalloutRect = callout ? callout->pendingCalloutRect : std::nullopt;
    const auto* band = std::get_if<G::CutOutBand>(&m_pointer);
    g.cutOutPendingRect = band ? band->cutOutPendingRect : std::nullopt;
    const auto* handle = std::get_if<G::CanvasHandle>(&m_pointer);
    const auto* crop = std::get_if<G::Crop>(&m_pointer);
    g.activeHandleIndex = handle ? std::optional(handle->activeHandleIndex) : std::nullopt;
    // Canvas handles and the crop tool share this field; m_pointer holds one gesture at a time, so
    // they cannot both fill it.
    g.pendingCanvasRect = handle ? handle->pendingCanvasRect : crop ? crop->pendingCanvasRect : std::nullopt;
    g.cropToolDragStart = crop ? std::optional(crop->cropToolDragStart) : std::nullopt;
    const auto* ocr = std::get_if<G::OcrRegion>(&m_pointer);
    g.ocrRegionPendingRect = ocr ? ocr->ocrRegionPendingRect : std::nullopt;
    gestureChanged();
}

// The order decides who gets the event: the text region pick, the eraser, the region gestures, the
// handles, and drawing with what is left. Each step that takes the event keeps it from the later
// ones.
void CanvasView::drag(const QMouseEvent& event) {
    const QPointF p = imagePoint(event);
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (auto* ocr = std::get_if<PointerGesture::OcrRegion>(&m_pointer)) {
        // With the pick mode off, the gesture still swallows the drag, so nothing is drawn by it.
        if (m_vm.styles()->ocrRegionPickMode()) {
            ocr->ocrRegionPendingRect = CanvasDragGeometry::rectBetween(ocr->ocrRegionDragStart, p);
            pointerChanged();
        }
        return;
    }
    // The tool is tested beside the gesture because an eraser drag without a stroke starts one, in
    // continueEraserStroke.
    if (std::holds_alternative<PointerGesture::Eraser>(m_pointer) || m_vm.currentTool() == ToolKind::eraser) {
        dragEraser(p);
        return;
    }
    if (dragRegion(event, p) || dragHandle(p, modifiers))
        return;
    dragDrawing(p, modifiers);
}

void CanvasView::release(const QMouseEvent& event) {
    namespace G = PointerGesture;
    m_leftDown = false;
    // Ahead of the branches, so the application-wide setting is given back whichever gesture ends.
    holdFullRateMotion(false);
    const QPointF p = imagePoint(event);
    if (m_vm.styles()->ocrRegionPickMode()) {
        // The pick lasts one gesture, whatever it drew.
        releaseOcrRegion();
    } else if (std::holds_alternative<G::Eraser>(m_pointer)) {
        endEraserStroke();
    } else if (!releaseRegion(p) && !releaseHandle()) {
        releaseDrawing();
    }
    // Reset only now, because the release methods above read the gesture's data; pointerChanged
    // then clears its copy in m_gesture.
    m_pointer = G::None{};
    pointerChanged();
}

// Returns true when the gesture belongs here, even if the selected layer can no longer take the
// edit; false would pass the drag on to drawing. Each edit builds a new layer, puts it in the old
// one's place and selects it, since the next event starts from the selected layer.
bool CanvasView::dragHandle(QPointF p, Qt::KeyboardModifiers modifiers) {
    namespace G = PointerGesture;
    // An own pointer keeps the old layer alive while it is being replaced.
    const LayerPtr selected = m_vm.selectedLayer();
    return std::visit(
        Overloaded{
            [&](G::ArrowHandle& g) {
                if (!isLayerKind(selected, LayerKind::arrow))
                    return true;
                const auto arrow = CanvasDragGeometry::arrowWithHandleAt(static_cast<const ArrowLayer&>(*selected),
                                                                         g.arrowHandleDrag, p);
                m_vm.replaceLayer(selected, arrow);
                m_vm.setSelectedLayer(arrow);
                // The hover and the panel's target move to the new arrow as well; both would
                // otherwise keep the one just replaced.
                m_hoveredArrow = arrow;
                m_vm.setPanelTargetArrow(arrow);
                g.arrowHandleDidMove = true;
                g.arrowHandlePrevPos = p;
                if (m_arrowPanel && m_arrowPanel->isVisible())
                    positionArrowPanel(arrow);
                pointerChanged();
                return true;
            },
            [&](G::CalloutTail& g) {
                if (!isLayerKind(selected, LayerKind::callout))
                    return true;
                auto fields = static_cast<const CalloutLayer&>(*selected).fields();
                // The index dates from the press, so it is checked against the tails the callout
                // has now.
                if (g.calloutTailDragIndex >= fields.tails.size())
                    return true;
                // The tail is stored in the callout's unturned frame.
                fields.tails[g.calloutTailDragIndex] =
                    fields.rotation != 0 ? CanvasDragGeometry::unturned(p, fields.rotation, fields.rect.center()) : p;
                const auto callout = CalloutLayer::make(std::move(fields), selected->base());
                m_vm.replaceLayer(selected, callout);
                m_vm.setSelectedLayer(callout);
                g.calloutTailDidMove = true;
                pointerChanged();
                return true;
            },
            [&](G::Rotate& g) {
                const auto frame = selected ? CanvasHandles::rotateFrame(*selected) : std::nullopt;
                if (!frame)
                    return true;
                const QPointF c = frame->rect.center();
                // The pointer's direction from the centre, less the offset kept in the gesture,
                // gives the whole rotation and not a step. With y growing downwards, a pointer
                // straight above the centre reads -π/2; with an offset of -π/2 the angle is 0.
                double angle = std::atan2(p.y() - c.y(), p.x() - c.x()) - g.shapeRotateAngleOffset;
                if (modifiers.testFlag(Qt::ShiftModifier))
                    angle = CanvasDragGeometry::snappedAngle(angle);
                rotateSelectedShape(angle);
                g.shapeRotateDidMove = true;
                pointerChanged();
                return true;
            },
            [&](G::MagnifierSource& g) {
                if (!isLayerKind(selected, LayerKind::magnify))
                    return true;
                auto fields = static_cast<const MagnifyLayer&>(*selected).fields();
                // The source is stored relative to the loupe's centre, so either part may be
                // negative: centre (100, 80) and pointer (130, 60) give (30, -20).
                fields.sourceOffset = QSizeF(p.x() - fields.center.x(), p.y() - fields.center.y());
                const auto loupe = MagnifyLayer::make(std::move(fields), selected->base());
                m_vm.replaceLayer(selected, loupe);
                m_vm.setSelectedLayer(loupe);
                g.magnifySrcDidMove = true;
                pointerChanged();
                return true;
            },
            [&](G::LayerResize& g) {
                if (!selected)
                    return true;
                // Measured from the press and applied to the frame as it was then, so rounding and
                // limits do not build up from event to event.
                const QPointF d = p - g.layerResizeStartPoint;
                // Ctrl, the other platform's Command, keeps the frame's proportions.
                const QRectF frame =
                    modifiers.testFlag(Qt::ControlModifier)
                        ? CanvasHandles::proportionalResizeRect(g.layerResizeHandleIndex, g.layerResizeInitialRect,
                                                                d.x(), d.y(), CanvasDragGeometry::kLayerMinSide)
                        : CanvasDragGeometry::layerResizeRect(g.layerResizeHandleIndex, g.layerResizeInitialRect,
                                                              d.x(), d.y());
                resizeLayer(selected, frame); // a kind without a frame stays, but counts as moved
                g.layerResizeDidMove = true;
                pointerChanged();
                return true;
            },
            [&](G::Marquee& g) {
                // Only the moving corner is kept; the layers are picked at the release.
                g.marqueeCurrent = p;
                pointerChanged();
                return true;
            },
            [&](G::LayerMove& g) {
                dragLayerMove(g, p, modifiers);
                return true;
            },
            [](auto&) { return false; },
        },
        m_pointer);
}

void CanvasView::dragLayerMove(PointerGesture::LayerMove& g, QPointF p, Qt::KeyboardModifiers modifiers) {
    // Alt makes a copy at the first drag event: held at the press, or pressed after the
    // button (where a window manager takes Alt with a press for itself).
    const bool duplicate = g.selectionDupPending || (!g.firstDragSeen && modifiers.testFlag(Qt::AltModifier));
    // Set after the test above, so Alt pressed later in the drag no longer makes a copy.
    g.firstDragSeen = true;
    if (duplicate) {
        const LayerPtr original = g.selectionDragInitialLayer;
        const LayerPtr copy = original->offsetBy(0, 0); // a new object, unlocked
        // The original stays where it is. The copy becomes both the layer being dragged and the
        // start of the move, so every later step acts on it.
        m_vm.appendLayerWithoutUndo(copy);
        m_vm.setSelectedLayer(copy);
        g.selectionDragLayer = copy;
        g.selectionDragInitialLayer = copy;
        m_vm.setArrowKeyMergeSnapshot(std::nullopt);
        if (isLayerKind(original, LayerKind::arrow) && m_vm.panelTargetArrow() == original && isLayerKind(copy, LayerKind::arrow))
            m_vm.setPanelTargetArrow(std::static_pointer_cast<const ArrowLayer>(copy));
        // Cleared at once, or each further event would make another copy.
        g.selectionDupPending = false;
    }
    QPointF d = p - g.selectionDragOrigin;
    // The longer axis wins and a tie goes to the horizontal: (12, -5) becomes (12, 0). The whole
    // way from the press is compared, so the axis can still switch during the drag.
    if (modifiers.testFlag(Qt::ShiftModifier))
        d = std::abs(d.x()) >= std::abs(d.y()) ? QPointF(d.x(), 0) : QPointF(0, d.y());
    // Always from the layer as it was when the move began: the moves do not accumulate.
    const LayerPtr moved = g.selectionDragInitialLayer->offsetBy(d.x(), d.y());
    // What is replaced is the layer of the previous event, while the new one is counted from the
    // start: from x = 10, travels of 3 and then 5 give 13 and then 15, not 18.
    m_vm.replaceLayer(g.selectionDragLayer, moved);
    g.selectionDragLayer = moved;
    m_vm.setSelectedLayer(moved);
    setHoveredGenericLayer(moved);
    if (isLayerKind(moved, LayerKind::arrow))
        m_vm.setPanelTargetArrow(std::static_pointer_cast<const ArrowLayer>(moved));
    g.selectionDidActuallyMove = true;
    pointerChanged();
}

// Sets the rotation to the given angle in radians; it does not add to it. Returns the new layer,
// or null with the model untouched when nothing is selected or the kind is not one of the four
// below.
LayerPtr CanvasView::rotateSelectedShape(double radians) {
    const LayerPtr selected = m_vm.selectedLayer();
    if (!selected)
        return nullptr;
    LayerPtr turned;
    // A layer without a kind is treated as a fill, which ends in the default case.
    switch (selected->kind().value_or(LayerKind::fill)) {
    case LayerKind::rect: {
        auto f = static_cast<const RectLayer&>(*selected).fields();
        f.rotation = radians;
        // The rebuild also brings a negative radius up to 0.
        f.cornerRadius = std::max(0.0, f.cornerRadius);
        turned = RectLayer::make(std::move(f), selected->base());
        break;
    }
    case LayerKind::ellipse: {
        auto f = static_cast<const EllipseLayer&>(*selected).fields();
        f.rotation = radians;
        turned = EllipseLayer::make(std::move(f), selected->base());
        break;
    }
    case LayerKind::polygon: {
        auto f = static_cast<const PolygonLayer&>(*selected).fields();
        f.rotation = radians;
        // Sides and inner ratio pass through PolygonLayer's own limits before the new layer is
        // made.
        f.sides = PolygonLayer::clampedSides(f.sides);
        f.innerRatio = PolygonLayer::clampedInnerRatio(f.innerRatio);
        turned = PolygonLayer::make(std::move(f), selected->base());
        break;
    }
    case LayerKind::callout: {
        auto f = static_cast<const CalloutLayer&>(*selected).fields();
        f.rotation = radians;
        turned = CalloutLayer::make(std::move(f), selected->base());
        break;
    }
    default: return nullptr;
    }
    m_vm.replaceLayer(selected, turned);
    m_vm.setSelectedLayer(turned);
    return turned;
}

// Ends the gestures dragHandle served. True means the release is dealt with, even when nothing
// moved; false leaves it to releaseDrawing.
bool CanvasView::releaseHandle() {
    namespace G = PointerGesture;
    // The snapshot is from the press, so forty drag events still make one undo step, and a press
    // without a drag makes none.
    auto record = [this](bool moved, const EditorSnapshot& before) {
        if (moved)
            m_vm.pushUndo(before);
    };
    return std::visit(Overloaded{
                          [&](G::ArrowHandle& g) {
                              record(g.arrowHandleDidMove, g.arrowHandlePreSnapshot);
                              return true;
                          },
                          [&](G::Rotate& g) {
                              record(g.shapeRotateDidMove, g.shapeRotatePreSnapshot);
                              return true;
                          },
                          [&](G::CalloutTail& g) {
                              record(g.calloutTailDidMove, g.calloutTailPreSnapshot);
                              return true;
                          },
                          [&](G::MagnifierSource& g) {
                              record(g.magnifySrcDidMove, g.magnifySrcPreSnapshot);
                              return true;
                          },
                          [&](G::LayerResize& g) {
                              record(g.layerResizeDidMove, g.layerResizePreSnapshot);
                              return true;
                          },
                          [&](G::Marquee& g) {
                              releaseMarquee(g);
                              return true;
                          },
                          [&](G::LayerMove& g) {
                              // Undo takes back a copy made with Alt together with its move.
                              record(g.selectionDidActuallyMove, g.selectionPreMoveSnapshot);
                              return true;
                          },
                          [](auto&) { return false; },
                      },
                      m_pointer);
}

// Turns the marquee into a selection. It is held as a set of ids even for one layer, with the
// single selected layer cleared.
void CanvasView::releaseMarquee(const PointerGesture::Marquee& g) {
    const QRectF r = CanvasDragGeometry::rectBetween(g.marqueeOrigin, g.marqueeCurrent);
    // Both sides must be short for a click: 2 by 2 is one, while 2 by 40 is a narrow marquee and
    // selects.
    if (r.width() < kMarqueeClick && r.height() < kMarqueeClick) {
        // A click on empty canvas: it deselects, unless Shift was held.
        if (!g.marqueeAdditive) {
            m_vm.setSelectedLayer(nullptr);
            m_vm.setPanelTargetArrow(nullptr);
            hideArrowPanel();
        }
        return;
    }
    LayerIdSet set;
    for (const LayerPtr& layer : m_vm.layers())
        if (!layer->isLocked() && meetsMarquee(r, layer))
            set.insert(layerId(layer));
    // An additive marquee joins the earlier selection to what it met. The single layer selected at
    // the press is added by hand, because it is not in the set; a layer found both ways is there
    // once.
    if (g.marqueeAdditive) {
        set.insert(m_vm.multiSelection().begin(), m_vm.multiSelection().end());
        if (g.marqueePreSelected)
            set.insert(layerId(g.marqueePreSelected));
    }
    // Set even when empty, so a plain marquee that meets nothing clears the earlier set.
    m_vm.setMultiSelection(std::move(set));
    m_vm.setSelectedLayer(nullptr);
    m_vm.setPanelTargetArrow(nullptr);
    m_vm.setArrowKeyMergeSnapshot(std::nullopt);
    hideArrowPanel();
    m_hoveredArrow.reset();
    setHoveredGenericLayer(nullptr);
}

} // namespace vesk
