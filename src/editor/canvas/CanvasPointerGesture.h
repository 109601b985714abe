#pragma once

#include "editor/EditorSnapshot.h"
#include "editor/canvas/CanvasHandles.h"
#include "layers/EraserStrokeLayer.h"

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vesk {

inline bool isLayerKind(const LayerPtr& layer, LayerKind kind) { return layer && layer->kind() == kind; }

// The gesture a press on the canvas started, kept until the release. Exactly one of them
// is under way at a time, so each is a record of its own in one variant. Points are image
// points; `preSnapshot` fields hold the model as it was at the press, recorded as one
// undo step at the release when the gesture changed something.
namespace PointerGesture {

struct None {};

// Dragging a handle of an arrow: an end, a bend point, a quarter point.
struct ArrowHandle {
    CanvasHandles::ArrowHandleKind arrowHandleDrag;
    EditorSnapshot arrowHandlePreSnapshot;
    bool arrowHandleDidMove = false;
    QPointF arrowHandlePrevPos;
};

// Dragging the tip of a callout's tail.
struct CalloutTail {
    std::size_t calloutTailDragIndex = 0;
    EditorSnapshot calloutTailPreSnapshot;
    bool calloutTailDidMove = false;
};

// Turning a rectangle, ellipse, polygon or callout by its rotate handle.
struct Rotate {
    EditorSnapshot shapeRotatePreSnapshot;
    bool shapeRotateDidMove = false;
    double shapeRotateAngleOffset = 0; // between the pointer's angle and the shape's turn
};

// Moving the area a loupe enlarges.
struct MagnifierSource {
    EditorSnapshot magnifySrcPreSnapshot;
    bool magnifySrcDidMove = false;
};

// Resizing a layer by one of its eight handles (four for a cut-out).
struct LayerResize {
    int layerResizeHandleIndex = 0;
    QPointF layerResizeStartPoint;
    QRectF layerResizeInitialRect;
    EditorSnapshot layerResizePreSnapshot;
    bool layerResizeDidMove = false;
};

// Dragging a handle of the canvas rectangle; the model keeps its rectangle until the
// release, the view shows the pending one.
struct CanvasHandle {
    int activeHandleIndex = 0;
    QPointF handleDragStart;
    QRectF origCanvasRect;
    EditorSnapshot dragPreSnapshot;
    std::optional<QRectF> pendingCanvasRect;
};

// Drawing a new canvas rectangle with the crop tool.
struct Crop {
    QPointF cropToolDragStart;
    EditorSnapshot dragPreSnapshot;
    std::optional<QRectF> pendingCanvasRect;
};

// Moving a picked layer, or with Alt a copy of it.
struct LayerMove {
    LayerPtr selectionDragLayer;        // the layer as it is now in the list
    QPointF selectionDragOrigin;
    LayerPtr selectionDragInitialLayer; // the layer as it was when the move began
    EditorSnapshot selectionPreMoveSnapshot;
    bool selectionDidActuallyMove = false;
    bool selectionDupPending = false;   // Alt: the first drag event makes the copy
    bool firstDragSeen = false;
};

// Selecting the unlocked layers whose bounds meet a rectangle.
struct Marquee {
    QPointF marqueeOrigin;
    QPointF marqueeCurrent;
    bool marqueeAdditive = false;       // Shift held at the press
    LayerPtr marqueePreSelected;        // the single selection at the press, if any
};

// Drawing the band the cut-out tool removes.
struct CutOutBand {
    QPointF dragStart;
    std::optional<QRectF> cutOutPendingRect;
};

// Picking a rectangle for text recognition.
struct OcrRegion {
    QPointF ocrRegionDragStart;
    std::optional<QRectF> ocrRegionPendingRect;
};

// Tracing the outline of a free-form mosaic.
struct FreeformMosaic {
    QPointF dragStart;
    std::vector<QPointF> mosaicPolygonPoints;
    bool mosaicPolygonFirstDragDone = false;
    LayerPtr pendingLayer; // the layer this gesture put in the list, replaced by identity
};

// A pen stroke; its points live in the model (penAccumulated).
struct PenStroke {
    QPointF dragStart;
    bool penFirstDragDone = false;
    LayerPtr pendingLayer;
};

// A callout dragged out from its tip; previewed, added at the release.
struct CalloutDraw {
    QPointF dragStart;
    QPointF pendingCalloutTip;
    std::optional<QRectF> pendingCalloutRect;
};

// A layer drawn between the press and the pointer by any other tool.
struct TwoPoint {
    QPointF dragStart;
    bool dragFirstMoveDone = false;
    LayerPtr pendingLayer;
};

// A stroke of the eraser: a layer of the model from the press on, grown on every event.
struct Eraser {
    std::shared_ptr<const EraserStrokeLayer> activeEraserLayer;
    std::optional<EditorSnapshot> eraserSessionSnapshot;
    std::optional<QPointF> eraserPrevPoint;
};

} // namespace PointerGesture

using CanvasPointerGesture =
    std::variant<PointerGesture::None, PointerGesture::ArrowHandle, PointerGesture::CalloutTail, PointerGesture::Rotate,
                 PointerGesture::MagnifierSource, PointerGesture::LayerResize, PointerGesture::CanvasHandle,
                 PointerGesture::Crop, PointerGesture::LayerMove, PointerGesture::Marquee, PointerGesture::CutOutBand,
                 PointerGesture::OcrRegion, PointerGesture::FreeformMosaic, PointerGesture::PenStroke,
                 PointerGesture::CalloutDraw, PointerGesture::TwoPoint, PointerGesture::Eraser>;

} // namespace vesk
