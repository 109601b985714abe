#pragma once

#include <QPointF>

#include <array>
#include <optional>

namespace vesk {

// The outline of a filled straight arrow of width `width` from `start` to `end`, as seven
// points: tail side A, neck A, wing A, tip (`end`), wing B, neck B, tail side B. Side A
// lies on the side (u.y, -u.x) of the direction u. Absent when the two points are 0.5
// apart or closer. Callout tails draw and hit-test this outline.
std::optional<std::array<QPointF, 7>> makeArrowPolygon(QPointF start, QPointF end, double width);

} // namespace vesk
