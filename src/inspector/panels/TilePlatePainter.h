#pragma once

#include <QRectF>

class QPainter;

namespace vesk {

// The plate under a selectable tile's face: a rounded rectangle in the tile background with
// a faint white edge, or, when selected, the accent at `selectedFillAlpha` with a 2 px
// accent ring. The ring lies inside `rect`.
void paintSelectablePlate(QPainter& p, const QRectF& rect, bool selected, double radius, float selectedFillAlpha);

// The dotted accent ring of a tile that holds the keyboard focus, 2.5 px inside `rect`,
// drawn at full opacity whatever the tile's pressed or hovered opacity.
void paintTileFocusRing(QPainter& p, const QRectF& rect);

} // namespace vesk
