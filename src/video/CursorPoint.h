#pragma once

#include <QtGlobal>

namespace vesk {

// One sample of the cursor telemetry a recording writes beside its movie: when, in
// milliseconds since the recording started (paused time not counted, at least 0), and
// where, as fractions (0 ... 1) of the recorded area's width and height. The vertical
// fraction keeps the stored orientation, counted from the area's lower edge; the views
// that draw the trail and the ripples convert it. A plain value: neither coded nor
// compared.
struct CursorPoint {
    qint64 timeMs = 0;
    double x = 0;
    double y = 0;
};

} // namespace vesk
