/*
 * Draws the two layers of a selectable tile that depend on its state, the plate with its edge and
 * the focus ring, straight onto the caller's painter.
 */
#include "inspector/panels/TilePlatePainter.h"

#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

void paintSelectablePlate(QPainter& p, const QRectF& rect, bool selected, double radius, float selectedFillAlpha) {
    const QColor accent = inspectorAccentColor();
    const double ring = selected ? 2 : 1;
    QPainterPath plate;
    // The pen is centred on the path, so the inset is half its width: 1 px for the selected 2 px
    // ring, 0.5 px for the plain edge.
    plate.addRoundedRect(rect.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2), radius, radius);
    QColor fill = selected ? accent : inspectorTileBackground().toQColor();
    if (selected)
        fill.setAlphaF(selectedFillAlpha);
    p.fillPath(plate, fill);
    QColor edge = selected ? accent : QColor(255, 255, 255);
    if (!selected)
        edge.setAlphaF(0.18f);
    p.setPen(QPen(edge, ring));
    p.drawPath(plate);
}

void paintTileFocusRing(QPainter& p, const QRectF& rect) {
    p.setOpacity(1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(inspectorAccentColor(), 1, Qt::DotLine));
    p.drawRoundedRect(rect.adjusted(2.5, 2.5, -2.5, -2.5), 3, 3);
}

} // namespace vesk
