/*
 * Places the resize, rotate and arrow handles, finds the one under a point, and works out the
 * frame or layer a resize leads to. Hit tests, cursors and resize functions share one numbering, 0
 * to 7 clockwise from the top-left corner. A hit test yields a number, freeResizeRect or
 * proportionalResizeRect turns it with the starting frame and the total offset into a new frame,
 * and resizedLayer builds a new layer from that. resizableRect decides which layers have such a
 * frame. Grab distances are divided by the zoom, so they stay the same size on screen.
 */
#include "editor/canvas/CanvasHandles.h"

#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"

#include <algorithm>
#include <cmath>

namespace vesk::CanvasHandles {
namespace {

// These four tests must agree with the order of handlePoints, or a grabbed handle would drag the
// wrong edges.
bool movesLeft(int k) { return k == 0 || k == 6 || k == 7; }
bool movesRight(int k) { return k == 2 || k == 3 || k == 4; }
bool movesTop(int k) { return k == 0 || k == 1 || k == 2; }
bool movesBottom(int k) { return k == 4 || k == 5 || k == 6; }

// The smallest rectangle of whole pixels holding `rect`.
QRectF integral(const QRectF& rect) {
    const QRectF r = standardized(rect);
    if (!isFiniteRect(r))
        return r;
    // The size is taken from the rounded left and top, so the far edges land on whole pixels too:
    // 10.4 to 20.1 becomes 10 to 21.
    const double left = std::floor(r.left()), top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

// The cast is unchecked: the caller must already have matched the layer's kind to the type it
// names.
template <typename Layer>
const typename Layer::Fields& fieldsOf(const DrawingLayer& layer) {
    return static_cast<const Layer&>(layer).fields();
}

} // namespace

// Callers divide by the result, so a tiny zoom is raised to the minimum, and NaN or infinity
// counts as 1.
double zoomFactor(double magnification) {
    return std::isfinite(magnification) ? std::max(magnification, kMinZoomFactor) : 1.0;
}

// The position in the array is the handle number, so the order may not change on its own.
std::array<QPointF, 8> handlePoints(const QRectF& r) {
    const QPointF c = r.center();
    return {QPointF(r.left(), r.top()),  QPointF(c.x(), r.top()),     QPointF(r.right(), r.top()),
            QPointF(r.right(), c.y()),   QPointF(r.right(), r.bottom()), QPointF(c.x(), r.bottom()),
            QPointF(r.left(), r.bottom()), QPointF(r.left(), c.y())};
}

// A cut-out has only the edge middles. Each keeps its number from the full set, so the code that
// takes handle numbers needs no special case.
std::array<std::pair<int, QPointF>, 4> cutOutHandlePoints(const QRectF& r) {
    const auto p = handlePoints(r);
    return {std::pair{1, p[1]}, std::pair{3, p[3]}, std::pair{5, p[5]}, std::pair{7, p[7]}};
}

// A kind listed here also needs a case in resizedLayer, which otherwise returns null for a layer
// that shows itself as resizable.
std::optional<QRectF> resizableRect(const DrawingLayer& layer) {
    const auto kind = layer.kind();
    if (!kind)
        return std::nullopt;
    switch (*kind) {
    case LayerKind::cutOut: return fieldsOf<CutOutLayer>(layer).rect;
    case LayerKind::callout: return fieldsOf<CalloutLayer>(layer).rect;
    case LayerKind::polygon: return fieldsOf<PolygonLayer>(layer).rect;
    case LayerKind::ellipse: return fieldsOf<EllipseLayer>(layer).rect;
    case LayerKind::rect: return fieldsOf<RectLayer>(layer).rect;
    case LayerKind::simplify: return fieldsOf<SimplifyLayer>(layer).rect;
    case LayerKind::spotlight: return fieldsOf<SpotlightLayer>(layer).rect;
    case LayerKind::highlighter: return fieldsOf<HighlighterLayer>(layer).rect;
    case LayerKind::mosaic: return fieldsOf<MosaicLayer>(layer).rect;
    case LayerKind::pasteImage: return fieldsOf<PasteImageLayer>(layer).rect;
    default: return std::nullopt;
    }
}

bool isResizable(const DrawingLayer& layer) { return resizableRect(layer).has_value(); }

// The lowest number wins, not the nearest point, so on a frame small enough for the reaches to
// overlap handle 0 comes before the rest. A point exactly at the tolerance misses.
std::optional<int> firstWithin(const std::array<QPointF, 8>& points, QPointF point, double tolerance) {
    for (int i = 0; i < 8; ++i)
        if (distance(points[std::size_t(i)], point) < tolerance)
            return i;
    return std::nullopt;
}

// Handles answer only for a single unlocked layer: a multiple selection, no selection or a layer
// without a frame gives none.
std::optional<int> selectedLayerHandle(QPointF point, const LayerPtr& selected, bool multiSelectionEmpty,
                                       double magnification) {
    if (!multiSelectionEmpty || !selected || selected->isLocked())
        return std::nullopt;
    const auto frame = resizableRect(*selected);
    if (!frame)
        return std::nullopt;
    // A cut-out must not react at its corners, so it is tested against its four edge handles only.
    if (selected->kind() == LayerKind::cutOut)
        return cutOutHandle(point, *frame, magnification);
    return firstWithin(handlePoints(*frame), point, kGrabDistance / zoomFactor(magnification));
}

// Searches from the end of the list, so where handles of two layers overlap the later layer gets
// the grab. Entries must not be null.
std::optional<std::pair<LayerPtr, int>> layerResizeHandle(QPointF point, const LayerList& layers, double magnification) {
    const double tolerance = kGrabDistance / zoomFactor(magnification);
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        const LayerPtr& layer = *it;
        const auto kind = layer->kind();
        if (layer->isLocked()) {
            // A locked pasted image under the point ends the search and so shields the handles of
            // earlier layers. Other locked layers are passed over.
            if (kind == LayerKind::pasteImage && layer->hitTest(point))
                return std::nullopt;
            continue;
        }
        // Cut-outs are left out here; their handles are found through cutOutHandle.
        if (!kind || *kind == LayerKind::cutOut)
            continue;
        const auto frame = resizableRect(*layer);
        if (!frame)
            continue;
        if (const auto index = firstWithin(handlePoints(*frame), point, tolerance))
            return std::pair{layer, *index};
    }
    return std::nullopt;
}

std::optional<int> cutOutHandle(QPointF point, const QRectF& rect, double magnification) {
    const double tolerance = kGrabDistance / zoomFactor(magnification);
    for (const auto& [index, handle] : cutOutHandlePoints(rect))
        if (distance(handle, point) < tolerance)
            return index;
    return std::nullopt;
}

std::optional<int> canvasHandle(QPointF p, const QRectF& r, double viewScale) {
    const double s = zoomFactor(viewScale);
    // Handles reach 10 screen units and edges 6: at a scale of 2 that is 5 and 3 image units.
    const double t = 10 / s, e = 6 / s;
    if (const auto index = firstWithin(handlePoints(r), p, t))
        return index;
    // The edges can be grabbed along their length, short of the corners. At scale 2 on a canvas
    // from 0 to 100, the point (30, 2) is near no handle but within 3 of the top edge, which gives
    // handle 1.
    const bool alongX = r.left() + t < p.x() && p.x() < r.right() - t;
    const bool alongY = r.top() + t < p.y() && p.y() < r.bottom() - t;
    if (std::abs(p.y() - r.top()) < e && alongX)
        return 1;
    if (std::abs(p.x() - r.right()) < e && alongY)
        return 3;
    if (std::abs(p.y() - r.bottom()) < e && alongX)
        return 5;
    if (std::abs(p.x() - r.left()) < e && alongY)
        return 7;
    return std::nullopt;
}

// Opposite handles are four numbers apart and share a cursor.
Qt::CursorShape resizeCursor(int handle) {
    switch (handle) {
    case 0:
    case 4: return Qt::SizeFDiagCursor;
    case 2:
    case 6: return Qt::SizeBDiagCursor;
    case 1:
    case 5: return Qt::SizeVerCursor;
    case 3:
    case 7: return Qt::SizeHorCursor;
    default: return Qt::ArrowCursor;
    }
}

// Unlike CanvasDragGeometry::layerResizeRect, this never mirrors the frame: an edge dragged past
// the opposite one stops n before it.
QRectF freeResizeRect(int k, const QRectF& start, double dx, double dy, double n) {
    double x = start.x(), y = start.y(), w = start.width(), h = start.height();
    if (movesLeft(k)) {
        x += dx;
        w -= dx;
    } else if (movesRight(k)) {
        w += dx;
    }
    if (movesTop(k)) {
        y += dy;
        h -= dy;
    } else if (movesBottom(k)) {
        h += dy;
    }
    // With n = 12, moving the left edge of a 0 to 100 frame by 95 leaves 5, so the width becomes
    // 12 and x 88, and the right edge holds.
    if (w < n) {
        w = n;
        if (movesLeft(k))
            x = start.right() - n;
    }
    if (h < n) {
        h = n;
        if (movesTop(k))
            y = start.bottom() - n;
    }
    return integral(QRectF(x, y, w, h));
}

QRectF proportionalResizeRect(int k, const QRectF& start, double dx, double dy, double n) {
    const double w = start.width(), h = start.height();
    // A frame without a positive width and height has no proportions to keep, and the scales below
    // would divide by zero.
    if (!(w > 0) || !(h > 0))
        return freeResizeRect(k, start, dx, dy, n);
    const double proposedW = movesLeft(k) ? w - dx : movesRight(k) ? w + dx : w;
    const double proposedH = movesTop(k) ? h - dy : movesBottom(k) ? h + dy : h;
    // The smallest scale at which both sides still reach n: for 200 by 100 and n = 20 it is 0.2,
    // giving 40 by 20.
    const double q = std::max(n / w, n / h);
    const double sx = std::max(proposedW / w, q);
    const double sy = std::max(proposedH / h, q);
    // Side handles follow their own axis, corners the axis that changed more. Dragging handle 4 of
    // a 200 by 100 frame by (20, 30) gives scales of 1.1 and 1.3, so 1.3 wins and the frame
    // becomes 260 by 130.
    double sigma = sx;
    if (k == 1 || k == 5)
        sigma = sy;
    else if (k == 0 || k == 2 || k == 4 || k == 6)
        sigma = std::abs(sx - 1) >= std::abs(sy - 1) ? sx : sy;
    double W = w * sigma, H = h * sigma;
    // The scale already respects the minimum; this catches a product that rounding left just below
    // it.
    if (W <= n)
        W = n;
    if (H <= n)
        H = n;
    // The edge opposite the handle stays, and an axis the handle doesn't move grows evenly about
    // its centre: handle 3 taking 200 by 100 to 300 by 150 moves the top up by 25.
    const double x = movesLeft(k) ? start.right() - W : movesRight(k) ? start.left() : start.center().x() - W / 2;
    const double y = movesTop(k) ? start.bottom() - H : movesBottom(k) ? start.top() : start.center().y() - H / 2;
    // Rounding each edge outward can shift the proportions slightly.
    return integral(QRectF(x, y, W, H));
}

// The given layer stays as it is: its fields are copied, the frame replaced and a new layer made.
// The result is null for a layer without a kind or of a kind not listed, so callers must check it.
LayerPtr resizedLayer(const DrawingLayer& layer, const QRectF& frame) {
    const auto kind = layer.kind();
    if (!kind)
        return nullptr;
    switch (*kind) {
    case LayerKind::mosaic: {
        // The layer itself makes a solid colour opaque and gives a polygon of fewer than
        // three points the default outline; shadow soft and opacity 1 are fixed.
        auto f = fieldsOf<MosaicLayer>(layer);
        f.rect = frame;
        return MosaicLayer::make(std::move(f));
    }
    case LayerKind::highlighter: {
        auto f = fieldsOf<HighlighterLayer>(layer);
        f.rect = frame;
        return HighlighterLayer::make(std::move(f), layer.base());
    }
    case LayerKind::ellipse: {
        auto f = fieldsOf<EllipseLayer>(layer);
        f.rect = frame;
        return EllipseLayer::make(std::move(f), layer.base());
    }
    case LayerKind::spotlight: {
        auto f = fieldsOf<SpotlightLayer>(layer);
        f.rect = frame;
        // Raises a negative width to zero before the new layer is made.
        f.borderWidth = std::max(0.0, f.borderWidth);
        return SpotlightLayer::make(std::move(f));
    }
    case LayerKind::simplify: {
        auto f = fieldsOf<SimplifyLayer>(layer);
        f.rect = frame;
        // The resized layer's fill is opaque whatever alpha the old one carried.
        f.fillColor.a = 1;
        f.borderWidth = std::max(0.0, f.borderWidth);
        return SimplifyLayer::make(std::move(f), layer.shadow());
    }
    case LayerKind::rect: {
        auto f = fieldsOf<RectLayer>(layer);
        f.rect = frame;
        f.cornerRadius = std::max(0.0, f.cornerRadius);
        return RectLayer::make(std::move(f), layer.base());
    }
    case LayerKind::polygon: {
        auto f = fieldsOf<PolygonLayer>(layer);
        f.rect = frame;
        // Side count and inner ratio are brought into the polygon's own range, as its make
        // receives them from here.
        f.sides = PolygonLayer::clampedSides(f.sides);
        f.innerRatio = PolygonLayer::clampedInnerRatio(f.innerRatio);
        return PolygonLayer::make(std::move(f), layer.base());
    }
    case LayerKind::callout: {
        // The layer stores an automatic tail anchor as none.
        auto f = fieldsOf<CalloutLayer>(layer);
        f.rect = frame;
        return CalloutLayer::make(std::move(f), layer.base());
    }
    case LayerKind::cutOut: {
        auto f = fieldsOf<CutOutLayer>(layer);
        // Gives the band positive sides even when the frame arrives inside out.
        f.rect = standardized(frame);
        f.generation.reset(); // the edge is generated afresh for the new band
        return CutOutLayer::make(std::move(f));
    }
    case LayerKind::pasteImage: return static_cast<const PasteImageLayer&>(layer).withRect(frame);
    default: return nullptr;
    }
}

// Start, end and middle are present for every arrow, straight or curved. The kinds are those
// CanvasDragGeometry::arrowWithHandleAt accepts for the drag.
std::vector<std::pair<ArrowHandleKind, QPointF>> arrowHandlePoints(const ArrowLayer& arrow) {
    const auto& f = arrow.fields();
    std::vector<std::pair<ArrowHandleKind, QPointF>> out{{ArrowHandleKind::start, f.start},
                                                         {ArrowHandleKind::end, f.end},
                                                         {ArrowHandleKind::mid, arrow.curveMidpoint()}};
    // This handle sits on the control point itself rather than on the curve, which matches the
    // drag storing the pointer position there unchanged.
    if (f.controlPoint && f.controlPoint2)
        out.emplace_back(ArrowHandleKind::mid2, *f.controlPoint2);
    if (const auto quarters = arrow.curveHandlePoints()) {
        out.emplace_back(ArrowHandleKind::quarter1, quarters->first);
        out.emplace_back(ArrowHandleKind::quarter2, quarters->second);
    }
    return out;
}

// The source is stored relative to the loupe's centre, so changing the centre alone carries the
// source along.
QPointF magnifierSourcePoint(const MagnifyLayer& loupe) {
    const auto& f = loupe.fields();
    return f.center + QPointF(f.sourceOffset.width(), f.sourceOffset.height());
}

// Tails are stored in the callout's unturned frame and returned where they appear after the turn
// about the frame's centre. The stored points are not changed.
std::vector<QPointF> calloutTailPoints(const CalloutLayer& callout) {
    const auto& f = callout.fields();
    std::vector<QPointF> tips = f.tails;
    if (f.rotation != 0)
        for (QPointF& tip : tips)
            tip = rotatedAbout(tip, f.rotation, f.rect.center());
    return tips;
}

std::optional<RotateFrame> rotateFrame(const DrawingLayer& layer) {
    auto frameOf = [](const auto& f) { return RotateFrame{f.rect, f.rotation}; };
    // A layer without a kind is treated as a fill, which has no case here and so gets no frame.
    switch (layer.kind().value_or(LayerKind::fill)) {
    case LayerKind::rect: return frameOf(fieldsOf<RectLayer>(layer));
    case LayerKind::ellipse: return frameOf(fieldsOf<EllipseLayer>(layer));
    case LayerKind::polygon: return frameOf(fieldsOf<PolygonLayer>(layer));
    case LayerKind::callout: return frameOf(fieldsOf<CalloutLayer>(layer));
    default: return std::nullopt;
    }
}

std::optional<RotateHandle> rotateHandle(const DrawingLayer& layer) {
    const auto frame = rotateFrame(layer);
    if (!frame)
        return std::nullopt;
    const QRectF& r = frame->rect;
    const double theta = frame->rotation;
    // The handle sits 24 image units above the top edge, a distance that does not follow the zoom.
    // For a frame at (0, 0) of 100 by 60 the points are (50, 0) and (50, -24), before both turn
    // with the layer.
    RotateHandle out{QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.top() - 24)};
    if (theta != 0) {
        out.topCentre = rotatedAbout(out.topCentre, theta, r.center());
        out.handle = rotatedAbout(out.handle, theta, r.center());
    }
    return out;
}

// The point needs a margin of 10 inside the document, limits included: at a width of 400, x may
// run from 10 to 390. A document under 20 in either direction shows no handle.
bool rotateHandleVisible(QPointF p, QSizeF documentSize) {
    return p.x() >= 10 && p.y() >= 10 && p.x() <= documentSize.width() - 10 && p.y() <= documentSize.height() - 10;
}

} // namespace vesk::CanvasHandles
