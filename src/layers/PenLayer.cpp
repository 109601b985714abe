#include "layers/PenLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace vesk {

namespace {

// Paths with fewer elements are stroked whole: picking their parts costs more than it saves.
constexpr int kPartialStrokeElements = 64;

double reachFactor(const PenLayer::Fields& f) {
    const double capFactor = f.lineCap == LineCap::square ? std::numbers::sqrt2 : 1.0;
    // Reported generously for miter joins, whatever the miter limit cuts off.
    const double joinFactor = f.lineJoin == LineJoin::miter ? 4.0 : 1.0;
    return std::max(capFactor, joinFactor);
}

// The parts of `path` near `area`: every run of consecutive elements whose control points
// come within it, each run started where its first element starts. The elements left out
// lie wholly outside `area`, so where a run ends, its end cap lies outside too.
QPainterPath partNear(const QPainterPath& path, const QRectF& area) {
    QPainterPath out;
    bool open = false;
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            last = e;
            open = false;
            continue;
        }
        if (e.isLineTo()) {
            const bool near = QRectF(last, QPointF(e)).normalized().adjusted(-0.5, -0.5, 0.5, 0.5).intersects(area);
            if (near) {
                if (!open)
                    out.moveTo(last);
                out.lineTo(e);
            }
            open = near;
            last = e;
            continue;
        }
        // A curve: this element and its two data elements.
        if (i + 2 >= path.elementCount())
            break;
        const QPointF c1 = path.elementAt(i), c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
        const QPointF pts[] = {last, c1, c2, end};
        const bool near = boundingBox(pts).adjusted(-0.5, -0.5, 0.5, 0.5).intersects(area);
        if (near) {
            if (!open)
                out.moveTo(last);
            out.cubicTo(c1, c2, end);
        }
        open = near;
        last = end;
        i += 2;
    }
    return out;
}

// The logical area the painter can change: its device, cut by its clip; absent when it
// cannot be told.
std::optional<QRectF> paintableArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    const QTransform toDevice = painter.deviceTransform();
    if (!device || !toDevice.isInvertible())
        return std::nullopt;
    const double ratio = std::max(1.0, device->devicePixelRatio());
    QRectF area(0, 0, device->width() * ratio, device->height() * ratio);
    if (painter.hasClipping())
        area &= toDevice.mapRect(painter.clipBoundingRect());
    return toDevice.inverted().mapRect(area);
}

} // namespace

PenLayer::PenLayer(Fields fields, Base base) : DrawingLayer(ToolKind::pen, base), m_fields(std::move(fields)) {
    const Fields& f = m_fields;
    if (!f.points.empty()) {
        const double shadowReach = shadow() != ShadowStyle::none ? 6.0 : 0.0;
        m_bounds = rectGrown(boundingBox(f.points), f.strokeWidth * 0.5 * reachFactor(f) + shadowReach);
    }
}

std::shared_ptr<const PenLayer> PenLayer::make(Fields fields, Base base) {
    return std::make_shared<const PenLayer>(std::move(fields), base);
}

QPainterPath PenLayer::strokePath() const {
    const std::vector<QPointF>& p = m_fields.points;
    QPainterPath path;
    if (p.size() < 2)
        return path;
    path.moveTo(p.front());
    if (m_fields.smoothCurves && p.size() >= 3) {
        for (std::size_t i = 1; i + 1 < p.size(); ++i)
            path.quadTo(p[i], (p[i] + p[i + 1]) / 2);
        path.lineTo(p.back());
    } else {
        for (std::size_t i = 1; i < p.size(); ++i)
            path.lineTo(p[i]);
    }
    return path;
}

void PenLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    // A single click of the pen leaves no mark.
    if (f.points.size() < 2)
        return;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    StrokeSpec stroke;
    stroke.color = f.color;
    stroke.width = f.strokeWidth;
    stroke.dash = ArrowLineStyles::dashPattern(f.lineStyle);
    stroke.cap = LineCaps::resolved(f.lineCap, f.lineStyle);
    stroke.join = f.lineJoin.value_or(LineJoin::round);
    stroke.miterLimit = 2;
    // Points that never leave the first one stroke no path in Qt; their cap still marks.
    if (allAtOnePoint(f.points)) {
        lp.strokePolyline(f.points, stroke);
        return;
    }
    QPainterPath path = strokePath();
    // A long stroke repainted in a small area (a stroke being drawn) is stroked only
    // where it can show: near the area, by the stroke's and the shadow's reach. The pixels
    // there come out the same. Dashes are left whole: their phase runs from the start.
    const auto area = path.elementCount() > kPartialStrokeElements && !stroke.dash ? paintableArea(painter) : std::nullopt;
    if (area && isFiniteRect(*area)) {
        const double scale = std::sqrt(std::abs(painter.deviceTransform().determinant()));
        if (scale > 0 && std::isfinite(scale)) {
            const double reach =
                f.strokeWidth * 0.5 * reachFactor(f) + (ShadowStyles::paintReach(shadow()) + 4) / scale + 1;
            path = partNear(path, rectGrown(*area, reach));
            if (path.isEmpty())
                return;
        }
    }
    lp.strokePath(path, stroke);
}

QRectF PenLayer::bounds() const { return m_bounds; }

std::shared_ptr<const PenLayer> PenLayer::tailSince(const PenLayer& earlier) const {
    const Fields& a = earlier.m_fields;
    const Fields& b = m_fields;
    const bool sameStyle = a.color == b.color && a.strokeWidth == b.strokeWidth && a.smoothCurves == b.smoothCurves &&
                           a.lineStyle == b.lineStyle && a.lineCap == b.lineCap && a.lineJoin == b.lineJoin &&
                           earlier.shadow() == shadow() && earlier.opacity() == opacity();
    if (!sameStyle || b.points.size() <= a.points.size() ||
        !std::equal(a.points.begin(), a.points.end(), b.points.begin(), samePoint))
        return nullptr;
    Fields tail = b;
    const std::size_t from = a.points.size() >= 2 ? a.points.size() - 2 : 0;
    tail.points.assign(b.points.begin() + std::ptrdiff_t(from), b.points.end());
    return make(std::move(tail), base());
}

LayerPtr PenLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    for (QPointF& p : f.points)
        p += QPointF(dx, dy);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr PenLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    for (QPointF& p : f.points)
        p = orientedPoint(p, quarterTurns, mirrored, canvasSize);
    return make(std::move(f), base());
}

} // namespace vesk
