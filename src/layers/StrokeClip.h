#pragma once

#include "layers/StrokeStyle.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>

namespace vesk {

// The shape of a stroke as the path reduction needs it, in the path's own units.
struct StrokeShape {
    double halfWidth = 0;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    // How far beyond a piece of the path its stroke can reach (caps, joins, miters).
    double reach = 0;
    // The length of one dash and its gap, and of the dash; no period for a continuous
    // stroke.
    std::optional<double> dashPeriod;
    double dashOn = 0;
    // Device pixels a unit, for flattening curves finely enough.
    double deviceScale = 1;
};

// Where a stroke is looked at, in the path's units: `area` holds everything that can
// still show, `corners` are the corners of that area grown by a few device pixels (a
// quadrilateral when the path's units are turned against the device).
struct StrokeView {
    QRectF area;
    std::array<QPointF, 4> corners;
};

struct StrokedPart {
    QPainterPath path;
    // True when the path holds the dashes themselves, to be stroked without a pattern.
    bool dashesLaid = false;
};

// A path whose stroke marks the same pixels as the stroke of `path` everywhere inside
// the view, and costs in proportion to what lands there:
//  - for a continuous stroke, pieces whose widened bounds miss the area are left out
//    (the joins and caps at their ends cannot reach the area either); and a stroke that covers the whole view with one piece of its path (the body of a
//    segment, or the round cap or join at a vertex) is drawn by that piece alone;
//  - a dashed stroke gets its dashes laid here, each as a subpath of its own, only those
//    that can reach the view, with the pattern starting afresh on every subpath as the
//    painter's does (curves are flattened). The painter's own dasher draws a segment
//    solid once its pattern would repeat along it more than ten thousand times, and
//    skips the dashes beyond its clip less exactly, so that a part of a stroke drawn
//    alone would not match the same part drawn whole.
// A continuous stroke's path comes back unchanged when nothing can be left out.
StrokedPart strokedPart(const QPainterPath& path, const StrokeShape& shape, const std::optional<StrokeView>& view);

} // namespace vesk
