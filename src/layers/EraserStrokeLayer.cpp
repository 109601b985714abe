/*
 * Erases a round-ended band by clipping the painter to the band's outline and clearing a rectangle
 * under that clip. applyEraserStrokes runs this over a copy of the base image, one stroke layer
 * after another. A growing stroke is built by appending, and extensionOf yields just the newly
 * added part, so a caller that kept the earlier result can erase the rest from it.
 */
#include "layers/EraserStrokeLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <QPainterPathStroker>

#include <algorithm>

namespace vesk {

EraserStrokeLayer::EraserStrokeLayer(Fields fields)
    : DrawingLayer(ToolKind::eraser, Base{ShadowStyle::none, 1.0}), m_fields(std::move(fields)) {}

std::shared_ptr<const EraserStrokeLayer> EraserStrokeLayer::make(Fields fields) {
    return std::make_shared<const EraserStrokeLayer>(std::move(fields));
}

std::optional<QRectF> EraserStrokeLayer::strokeBounds() const {
    if (m_fields.points.empty())
        return std::nullopt;
    return rectGrown(boundingBox(m_fields.points), m_fields.width / 2);
}

std::shared_ptr<const EraserStrokeLayer> EraserStrokeLayer::appending(QPointF point) const {
    Fields f = m_fields;
    f.points.push_back(point);
    return make(std::move(f));
}

void EraserStrokeLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    // The negated test also turns away a width that is not a number. Past this line there is at
    // least one point, which front() and the dereference of strokeBounds() below rely on.
    if (!(f.width > 0) || f.points.empty())
        return;
    LayerPainter lp(painter);
    QRectF area;
    // Points that never leave the first one have no stroked outline in Qt; their round
    // ends still make the disc of a single point.
    if (allAtOnePoint(f.points)) {
        area = QRectF(f.points.front() - QPointF(f.width / 2, f.width / 2), QSizeF(f.width, f.width));
        QPainterPath disc;
        disc.addEllipse(area);
        lp.clipToPath(disc, Qt::WindingFill);
    } else {
        QPainterPath path(f.points.front());
        for (std::size_t i = 1; i < f.points.size(); ++i)
            path.lineTo(f.points[i]);
        QPainterPathStroker stroker;
        stroker.setWidth(f.width);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        // With the winding rule, places where the band crosses itself stay inside the clip; an
        // odd-even rule could leave holes there.
        lp.clipToPath(stroker.createStroke(path), Qt::WindingFill);
        area = *strokeBounds();
    }
    // Clearing a rectangle under the clip changes only the pixels of the band.
    QPainterPath clearArea;
    // One pixel larger than the band, so the clip's edge and not the rectangle's decides where
    // clearing ends.
    clearArea.addRect(rectGrown(area, 1));
    lp.setBlendMode(BlendMode::clear);
    lp.fillPath(clearArea, CodableColor::clear());
}

bool EraserStrokeLayer::hitTest(QPointF) const { return false; }

LayerPtr EraserStrokeLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    for (QPointF& p : f.points)
        p += QPointF(dx, dy);
    return make(std::move(f));
}

std::shared_ptr<const EraserStrokeLayer> EraserStrokeLayer::extensionOf(const EraserStrokeLayer& earlier) const {
    const std::vector<QPointF>& mine = m_fields.points;
    const std::vector<QPointF>& theirs = earlier.m_fields.points;
    // Exact comparison: a width or point that differs at all makes another band.
    if (m_fields.width != earlier.m_fields.width || theirs.empty() || mine.size() <= theirs.size() ||
        !std::equal(theirs.begin(), theirs.end(), mine.begin(), samePoint))
        return nullptr;
    // Starts at the last shared point so the join is covered: with 3 earlier points and 5 here,
    // the result holds points 2, 3 and 4, counted from 0.
    Fields added{{mine.begin() + std::ptrdiff_t(theirs.size()) - 1, mine.end()}, m_fields.width};
    return make(std::move(added));
}

LayerPtr EraserStrokeLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    for (QPointF& p : f.points)
        p = orientedPoint(p, quarterTurns, mirrored, canvasSize);
    return make(std::move(f));
}

QImage EraserStrokeLayer::applyEraserStrokes(const QImage& base, std::span<const LayerPtr> layers) {
    QImage erased;
    for (const LayerPtr& layer : layers) {
        if (!layer || layer->kind() != LayerKind::eraserStroke)
            continue;
        // The copy is made at the first eraser stroke, in a format with an alpha channel that can
        // hold cleared pixels. Until then a null image means nothing was erased, which the return
        // below uses.
        if (erased.isNull()) {
            erased = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            erased.setDevicePixelRatio(1); // layer geometry is in pixels
        }
        QPainter painter(&erased);
        layer->draw(painter, base);
    }
    return erased.isNull() ? base : erased;
}

} // namespace vesk
