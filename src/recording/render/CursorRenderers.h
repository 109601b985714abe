#pragma once

#include "recording/render/CursorSample.h"

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <span>

namespace vesk {

class OverlaySpriteCache;

// A small picture to lay over a frame: transparent (Format_ARGB32_Premultiplied) outside
// what was drawn, with its top-left corner at `offset` in the target's coordinates. As
// large as the drawing plus its margins, never the whole frame.
struct PositionedImage {
    QImage image;
    QPoint offset;
};

// The cursor renderers: pure functions of their inputs, no state between calls, safe on
// any thread. `rect` is the target rectangle in image coordinates (y-down; the live
// overlays pass (0, 0, W, H)); a sample maps to samplePixel(rect, cx, cy). Each returns
// nothing when there is nothing to draw: an empty rectangle, no samples in the window,
// a time or window that is not a number.
//
// Each is built from small sprites (the halo, one ripple, one segment of the trail) laid
// over a transparent bitmap. Given a `cache`, a sprite drawn before is taken from it
// instead of being drawn again; the result is the same pixels either way. Centres sit on
// a quarter-pixel grid, the halo's pulse moves in 1/32 steps and a ripple's growth in
// 1/128 steps, so that a recording meets the same sprites again: below what a viewer can
// tell apart, and the pointer's pixel positions fall on that grid anyway.

// The halo around the pointer at frame time `timeMs`, pulsing for 380 ms after the click
// at `lastClickMs`: radius max(2.5 % of the shorter side, 22) pixels at rest, 55 % more at
// the pulse's peak 114 ms after the click.
std::optional<PositionedImage> renderCursorHalo(std::int64_t timeMs, std::optional<std::int64_t> lastClickMs, double cx,
                                                double cy, const QRectF& rect, OverlaySpriteCache* cache = nullptr);

// The fading trail of the pointer over the last `window` seconds before `time` (seconds):
// `color` holds up to four components r, g, b, a in 0…1, missing ones taken from
// (1.0, 0.9, 0.3, 0.9); `width` is the stroke width in pixels (10 when not a number,
// then kept within 1…200). The window is at least 50 ms and at most 10 s; an infinite
// one is 500 ms. `points` are in time order.
std::optional<PositionedImage> renderCursorTrail(std::span<const CursorSample> points, std::span<const double> color,
                                                 double time, double window, const QRectF& rect, double width,
                                                 OverlaySpriteCache* cache = nullptr);

// The same trail drawn straight onto `painter` (at the target's origin), its segments laid
// one by one without a bitmap of the whole trail in between: what a live recording does,
// where that bitmap would cost more than the segments. The pixels differ from laying the
// bitmap from renderCursorTrail by rounding only. False when there is nothing to draw.
bool drawCursorTrail(QPainter& painter, std::span<const CursorSample> points, std::span<const double> color, double time,
                     double window, const QRectF& rect, double width, OverlaySpriteCache* cache = nullptr);

// The rings growing from each click of the last `window` seconds before `time`, up to
// `maxRadius` pixels (40 when not a number, within 1…500) and fading as they grow;
// missing colour components from (1.0, 0.3, 0.3, 0.85). The window is at least 50 ms and
// at most 10 s; an infinite one is 600 ms. `clicks` are in time order.
std::optional<PositionedImage> renderClickRipples(std::span<const CursorSample> clicks, std::span<const double> color,
                                                  double time, double window, const QRectF& rect, double maxRadius,
                                                  OverlaySpriteCache* cache = nullptr);

// Lays `overlay` over `frame` (source-over), in place. `frame` is Format_RGB32 or
// Format_ARGB32_Premultiplied and must own writable pixels.
void compositeOver(QImage& frame, const PositionedImage& overlay);

} // namespace vesk
