#pragma once

#include <QRect>

#include <vector>

namespace vesk {

// `rects` gathered into groups of rectangles that lie within `near` pixels of one another,
// directly or through others of the group. Groups come in the order of their first
// rectangle, and each keeps its rectangles in their order. Meant for the few dozen pieces
// of a damaged region: it compares every pair.
std::vector<std::vector<QRect>> nearRectGroups(const std::vector<QRect>& rects, int near);

} // namespace vesk
