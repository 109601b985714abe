#pragma once

#include "editor/canvas/CanvasHandles.h"
#include "layers/ArrowLayer.h"

#include <QPointF>
#include <QRectF>

#include <memory>

namespace vesk {

// The geometry of the canvas's drags, apart from the widget: where a dragged handle puts
// an arrow's points, how a rotation snaps, the frames of a layer resize, a canvas-handle
// drag and a crop. Image coordinates; handles numbered as in CanvasHandles.
namespace CanvasDragGeometry {

// The rectangle between two points (top-left corner at the smaller coordinates).
QRectF rectBetween(QPointF a, QPointF b);

// The arrow with the handle `handle` dragged to `p`: an end point moves there; a bend
// handle makes the curve pass through `p` at t = 1/2 (mid), 1/4 or 3/4 (the quarters,
// which make the curve cubic), or moves the second control point (mid2). A quarter
// handle of a straight arrow leaves it as it is.
std::shared_ptr<const ArrowLayer> arrowWithHandleAt(const ArrowLayer& arrow, CanvasHandles::ArrowHandleKind handle,
                                                    QPointF p);

// The angle snapped to the nearest multiple of 15° (halves away from zero), in radians.
double snappedAngle(double radians);

// A point of the drawn (turned) callout in its unturned frame: turned back by `angle`
// about `centre`.
QPointF unturned(QPointF point, double angle, QPointF centre);

// The frame of a layer resized by handle `handle` from `start` with the pointer moved by
// (dx, dy), each side kept at least 12 long in absolute value: an edge dragged 12 or more
// past the opposite one mirrors the frame to the other side. Whole pixels.
QRectF layerResizeRect(int handle, const QRectF& start, double dx, double dy);
inline constexpr double kLayerMinSide = 12;

// The canvas rectangle while handle `handle` of `original` is dragged by (dx, dy): the
// handle's edges follow, a side never falls below 20 (an edge dragged past the opposite
// one stops there), not rounded. Kept within the limits a project is opened with.
QRectF canvasHandleRect(int handle, const QRectF& original, double dx, double dy);
inline constexpr double kCanvasMinSide = 20;

// The rectangle of a crop dragged from `start` to `p`, kept within the limits a project
// is opened with (the corner at `start` stays).
QRectF cropRect(QPointF start, QPointF p);

// `rect` with the edges it moves (the others stay) pulled in until a project could hold
// it: its origin within 262,144 of zero, each side at most 262,144 and the pixel count
// within the limit of a bitmap. `moving` names the moving edges as Qt::Edges.
QRectF withinProjectLimits(const QRectF& rect, Qt::Edges moving);

} // namespace CanvasDragGeometry
} // namespace vesk
