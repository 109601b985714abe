#pragma once

#include "layers/ArrowLayer.h"
#include "layers/StrokeStyle.h"

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QSizeF>

namespace vesk {

// The small arrow of a preset tile, from the top-right to the bottom-left of its canvas
// (y down): a shaft a fifth of the preset's width (never under 1) shortened where a head
// sits, and heads of a fixed size, so that sixteen tiles read at a glance.
struct VideoMiniArrowGlyph {
    QPointF start;      // S, where a start head points
    QPointF end;        // E, where an end head points
    QPointF shaftStart; // S moved in by a head's depth when there is a start head
    QPointF shaftEnd;
    double penWidth = 1;
    // Dash and gap lengths in points; empty for a solid shaft.
    QList<qreal> dashInPoints;
    // Closed triangles; empty when that end has no head.
    QPolygonF startHead;
    QPolygonF endHead;

    // The dash pattern as QPen wants it: in units of the pen's width.
    QList<qreal> penDashPattern() const;
};

VideoMiniArrowGlyph videoMiniArrowGlyph(QSizeF canvas, ArrowHeadStyle head, ArrowLineStyle line, double strokeWidth);

} // namespace vesk
