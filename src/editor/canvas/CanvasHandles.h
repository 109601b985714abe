#pragma once

#include "editor/EditorSnapshot.h"
#include "layers/ArrowLayer.h"

#include <QPointF>
#include <QRectF>
#include <Qt>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

class CalloutLayer;
class MagnifyLayer;

// The geometry of the canvas's handles, shared by drawing, hit tests, cursors and resize
// drags. Rectangles have eight handles numbered clockwise from the top-left corner:
// 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left,
// 7 left. Handles 0, 6 and 7 move the left edge, 2, 3 and 4 the right edge, 0, 1 and 2
// the top edge, 4, 5 and 6 the bottom edge. All points are image coordinates. Tolerances
// that keep their size on screen are divided by the zoom factor (the magnification, at
// least 0.1). Comparisons are strict, so a point exactly at the tolerance misses, and a
// point or rectangle that is not a number never hits.
namespace CanvasHandles {

inline constexpr double kGrabDistance = 10; // on screen
inline constexpr double kMinZoomFactor = 0.1;

double zoomFactor(double magnification);

std::array<QPointF, 8> handlePoints(const QRectF& rect);
// The four edge handles of a cut-out: (1, top), (3, right), (5, bottom), (7, left).
std::array<std::pair<int, QPointF>, 4> cutOutHandlePoints(const QRectF& rect);

// The frame that resize handles act on: `rect` of the ten resizable kinds (cut-outs,
// callouts, polygons, ellipses, rectangles, simplify boxes, spotlights, highlighters,
// mosaics and pasted images); none for the others.
std::optional<QRectF> resizableRect(const DrawingLayer& layer);
bool isResizable(const DrawingLayer& layer);

// The index of the first of `points` closer to `point` than `tolerance`.
std::optional<int> firstWithin(const std::array<QPointF, 8>& points, QPointF point, double tolerance);

// A handle of the selected layer: only with no set selection and an unlocked, resizable
// selected layer; a cut-out offers its edge handles.
std::optional<int> selectedLayerHandle(QPointF point, const LayerPtr& selected, bool multiSelectionEmpty,
                                       double magnification);
// A handle of any layer, walking down from the top: a locked pasted image under the
// point shields what lies below it, other locked layers are passed over, cut-outs and
// kinds without handles too.
std::optional<std::pair<LayerPtr, int>> layerResizeHandle(QPointF point, const LayerList& layers, double magnification);
std::optional<int> cutOutHandle(QPointF point, const QRectF& rect, double magnification);
// A handle of the shown canvas rectangle: near a handle point (10 on screen), else in a
// band along an edge (6 on screen) away from its ends.
std::optional<int> canvasHandle(QPointF point, const QRectF& canvasRect, double viewScale);

// The resize cursor of a handle: diagonals for the corners, up-down for 1 and 5,
// left-right for 3 and 7, the arrow for anything else.
Qt::CursorShape resizeCursor(int handle);

// The frame after the pointer moved by (dx, dy) from where a resize of `start` began,
// with the sides keeping their ratio (Ctrl held); an empty start rectangle moves its
// edges freely. Sides never fall below `minSide`; the result is in whole pixels.
QRectF proportionalResizeRect(int handle, const QRectF& start, double dx, double dy, double minSide);
// The free resize (Ctrl not held): each handle moves its own edges.
QRectF freeResizeRect(int handle, const QRectF& start, double dx, double dy, double minSide);

// A copy of `layer` in the frame `frame`, unlocked, with the kind's own corrections;
// null for a kind that cannot be resized.
LayerPtr resizedLayer(const DrawingLayer& layer, const QRectF& frame);

// The handles of an arrow, in the order start, end, mid, mid2, quarter1, quarter2; mid2
// only with two control points, the quarters only for a curved arrow.
enum class ArrowHandleKind { start, end, mid, mid2, quarter1, quarter2 };
std::vector<std::pair<ArrowHandleKind, QPointF>> arrowHandlePoints(const ArrowLayer& arrow);

// Where the enlarged area of a loupe lies: its centre moved by its source offset.
QPointF magnifierSourcePoint(const MagnifyLayer& loupe);
// The tips of a callout's tails, turned with the callout.
std::vector<QPointF> calloutTailPoints(const CalloutLayer& callout);

// The frame a rectangle, ellipse, polygon or callout turns about, and its turn
// (radians); none for the other kinds.
struct RotateFrame {
    QRectF rect;
    double rotation = 0;
};
std::optional<RotateFrame> rotateFrame(const DrawingLayer& layer);

// The rotate handle of a rectangle, ellipse, polygon or callout: the top-centre point of
// the turned shape and the handle point 24 above it (turned with the shape).
struct RotateHandle {
    QPointF topCentre;
    QPointF handle;
};
std::optional<RotateHandle> rotateHandle(const DrawingLayer& layer);
// Hidden when the handle, in document coordinates, lies within 10 of an edge of the
// document of `documentSize`.
bool rotateHandleVisible(QPointF handleInDocument, QSizeF documentSize);

} // namespace CanvasHandles
} // namespace vesk
