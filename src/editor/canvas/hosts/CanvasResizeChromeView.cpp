/*
 * Draws the canvas outline and its handle rings in device pixels, and gives the viewport bands
 * that cover that drawing. Painting scales the rectangle, snaps its edges to pixel centres,
 * strokes the broken outline, then narrows the clip and strokes the rings. Both entry points are
 * static, keep no state and take their scale from the same helper, so they agree on sizes for a
 * given ratio.
 */
#include "editor/canvas/hosts/CanvasResizeChromeView.h"

#include "editor/canvas/CanvasColors.h"
#include "editor/canvas/CanvasHandles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The centre of the device pixel that holds `v`, so that one-pixel lines are crisp.
double onPixel(double v) { return std::floor(v) + 0.5; }

// An infinite or NaN ratio counts as 1, and so does one below 1, which keeps the divisions by the
// scale sound.
double scaleOf(double devicePixelRatio) { return std::isfinite(devicePixelRatio) ? std::max(1.0, devicePixelRatio) : 1.0; }

} // namespace

void CanvasResizeChromeView::paint(QPainter& painter, const QRectF& chromeRect, const QRectF& visible,
                                   double devicePixelRatio) {
    const double s = scaleOf(devicePixelRatio);
    const QRectF shown = visible.intersected(visible); // normalised
    if (shown.isEmpty() || !chromeRect.isValid())
        return;
    // Device pixels from here on.
    const QRectF device(QPointF(chromeRect.left() * s, chromeRect.top() * s),
                        QPointF(chromeRect.right() * s, chromeRect.bottom() * s));
    // At scale 2 a left edge of 10.3 becomes 20.6 and snaps to 20.5.
    const double left = onPixel(device.left()), top = onPixel(device.top());
    const double right = onPixel(device.right()), bottom = onPixel(device.bottom());
    // Leaving here is still before save(), so the painter's state stack stays balanced.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom))
        return;
    const QRectF r(QPointF(left, top), QPointF(right, bottom));
    const QRectF clip(shown.left() * s, shown.top() * s, shown.width() * s, shown.height() * s);

    painter.save();
    // The inverse scale applies before the existing transform, so device-pixel coordinates land
    // where the logical ones would.
    painter.setWorldTransform(QTransform::fromScale(1 / s, 1 / s) * painter.worldTransform());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(clip, Qt::IntersectClip);

    const double g = kGap;
    const double midX = onPixel((r.left() + r.right()) / 2), midY = onPixel((r.top() + r.bottom()) / 2);
    if (r.width() > 2 * g && r.height() > 2 * g) {
        QPainterPath outline;
        auto segment = [&](QPointF a, QPointF b) {
            if (std::hypot(b.x() - a.x(), b.y() - a.y()) > 0.5) {
                outline.moveTo(a);
                outline.lineTo(b);
            }
        };
        // With edges at 0.5 and 200.5, midX is 100.5 and the top runs from 11.5 to 89.5 and from
        // 111.5 to 189.5.
        segment({r.left() + g, r.top()}, {midX - g, r.top()});
        segment({midX + g, r.top()}, {r.right() - g, r.top()});
        segment({r.right(), r.top() + g}, {r.right(), midY - g});
        segment({r.right(), midY + g}, {r.right(), r.bottom() - g});
        segment({r.right() - g, r.bottom()}, {midX + g, r.bottom()});
        segment({midX - g, r.bottom()}, {r.left() + g, r.bottom()});
        segment({r.left(), r.bottom() - g}, {r.left(), midY + g});
        segment({r.left(), midY - g}, {r.left(), r.top() + g});
        painter.strokePath(outline, QPen(CanvasColors::resizeChrome(), kOutlineWidth, Qt::SolidLine, Qt::SquareCap,
                                         Qt::MiterJoin));
    }

    // Rings, each shown only outside the canvas rectangle.
    QPainterPath outside;
    // Points inside both rectangles count twice and drop out, leaving the surroundings of the
    // canvas.
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(clip.adjusted(-100, -100, 100, 100));
    outside.addRect(r);
    painter.setClipPath(outside, Qt::IntersectClip);
    const QPen ring(CanvasColors::resizeChrome(), kRingWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QRectF snapped(QPointF(r.left(), r.top()), QPointF(r.right(), r.bottom()));
    for (QPointF point : CanvasHandles::handlePoints(snapped)) {
        // Values already on a pixel centre stay put; an edge midpoint between pixels rounds the
        // same way as midX and midY.
        const QPointF centre(onPixel(point.x()), onPixel(point.y()));
        QPainterPath circle;
        circle.addEllipse(centre, kRingRadius, kRingRadius);
        painter.strokePath(circle, ring);
    }
    painter.restore();
}

std::vector<QRectF> CanvasResizeChromeView::extent(const QRectF& chromeRect, double devicePixelRatio) {
    const double s = scaleOf(devicePixelRatio);
    // Covers the ring's radius and stroke plus slack for snapping: 12 at scale 1, 6.5 at scale 2.
    // Each band extends this far on both sides of its edge and past the corners.
    const double reach = (kRingRadius + kRingWidth + 2) / s + 1;
    const QRectF r = chromeRect.normalized();
    return {
        QRectF(r.left() - reach, r.top() - reach, r.width() + 2 * reach, 2 * reach),
        QRectF(r.left() - reach, r.bottom() - reach, r.width() + 2 * reach, 2 * reach),
        QRectF(r.left() - reach, r.top() - reach, 2 * reach, r.height() + 2 * reach),
        QRectF(r.right() - reach, r.top() - reach, 2 * reach, r.height() + 2 * reach),
    };
}

} // namespace vesk
