#pragma once

#include "layers/CalloutLayer.h"
#include "layers/DrawingLayer.h"
#include "layers/TextLayer.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

namespace vesk {

// What the canvas shows of gestures under way, set by the pointer and text handling and
// read by drawing and hit tests. Points and rectangles are image coordinates unless said
// otherwise. After changing it, the owner calls CanvasView::gestureChanged(), which
// repaints exactly what the change touches.
struct CanvasGestureState {
    // Inline text editing: the text layer being edited again is hidden from the layer
    // pass; the callout being edited is drawn by its stand-in (the same callout without
    // its text, in the live callout style).
    std::shared_ptr<const TextLayer> editingExistingLayer;
    std::shared_ptr<const CalloutLayer> editingCalloutLayer;
    LayerPtr editingCalloutStandIn;
    // The inline text field: its frame in document coordinates and its text; the live
    // text preview is drawn at textEditPos with the model's text style.
    struct TextField {
        QRectF frame;
        QString text;
    };
    std::optional<TextField> textField;
    QPointF textEditPos;

    // The marquee of the selection tool.
    std::optional<QPointF> marqueeOrigin;
    std::optional<QPointF> marqueeCurrent;
    // A callout being drawn.
    std::optional<QRectF> pendingCalloutRect;
    std::optional<QPointF> pendingCalloutTip;
    // Where the eraser ring and the cut-out guide follow the pointer.
    std::optional<QPointF> eraserCursorPos;
    std::optional<QPointF> cutOutCursorPos;
    // A cut-out band being drawn.
    std::optional<QRectF> cutOutPendingRect;
    // A canvas-handle drag (0-7) shows the pending canvas rectangle instead of the model's.
    std::optional<int> activeHandleIndex;
    std::optional<QRectF> pendingCanvasRect;
    // A crop rectangle being drawn.
    std::optional<QPointF> cropToolDragStart;
    // A text-recognition region being drawn.
    std::optional<QRectF> ocrRegionPendingRect;
};

} // namespace vesk
