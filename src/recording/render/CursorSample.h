#pragma once

#include <QPointF>
#include <QRectF>

#include <cstdint>

namespace vesk {

// One pointer position or click of a recording: milliseconds of recording time (paused
// time left out, never negative) and the position as fractions of the recorded area,
// `cx` from its left edge and `cy` upwards from its bottom edge, as the cursor file
// stores them. Not clamped: a pointer outside the area gives values outside 0…1.
struct CursorSample {
    std::int64_t timeMs = 0;
    double cx = 0;
    double cy = 0;

    bool operator==(const CursorSample&) const = default;
    // Within the recorded area (its edges included), where the pointer can be drawn.
    bool insideArea() const { return cx >= 0 && cx <= 1 && cy >= 0 && cy <= 1; }
};

// The one place where the stored y-up fractions meet image space: the pixel of a sample
// in `rect` (y-down, as QImage and QPainter count), with both fractions clamped to 0…1
// so a pointer outside the recorded area sits on the nearest edge. A fraction that is not
// a number counts as 0.
QPointF samplePixel(const QRectF& rect, double cx, double cy);

} // namespace vesk
