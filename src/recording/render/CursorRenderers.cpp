#include "recording/render/CursorRenderers.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

bool hasArea(const QRectF& rect) { return rect.width() > 0 && rect.height() > 0; }

// Whole milliseconds of a time in seconds, truncated toward zero and kept where the
// sample arithmetic below cannot overflow.
std::int64_t wholeMs(double seconds) {
    constexpr double kLimit = 4.0e15;
    return static_cast<std::int64_t>(std::clamp(std::trunc(seconds * 1000.0), -kLimit, kLimit));
}

// The window in milliseconds: `infinite` for an endless one, at least 50 ms and at most
// 10 s otherwise. The caller has refused a window that is not greater than 0.
double windowMs(double window, double infinite) {
    if (std::isinf(window))
        return infinite;
    if (window <= 0.05)
        return 50;
    return std::min(window, 10.0) * 1000.0;
}

// The colour components given, each missing (or not a number) one from the defaults.
std::array<double, 4> components(std::span<const double> color, const std::array<double, 4>& defaults) {
    std::array<double, 4> out = defaults;
    for (std::size_t i = 0; i < out.size() && i < color.size(); ++i)
        if (!std::isnan(color[i]))
            out[i] = std::clamp(color[i], 0.0, 1.0);
    return out;
}

QColor rgba(const std::array<double, 4>& c, double alpha) {
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(std::clamp(alpha, 0.0, 1.0)));
}

// `drawn` grown by `margin`, cut to the target grown by the same margin, rounded outwards
// to whole pixels; empty when nothing is left.
QRect bitmapBox(const QRectF& drawn, double margin, const QRectF& rect) {
    const QRectF box = drawn.adjusted(-margin, -margin, margin, margin) & rect.adjusted(-margin, -margin, margin, margin);
    if (box.isEmpty())
        return {};
    return box.toAlignedRect();
}

// A transparent bitmap of the box with a painter whose origin is the target's.
struct Canvas {
    QImage image;
    QPoint offset;
};
std::optional<Canvas> canvasFor(const QRect& box) {
    if (box.isEmpty())
        return std::nullopt;
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    return Canvas{std::move(image), box.topLeft()};
}
void prepare(QPainter& painter, const Canvas& canvas) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-canvas.offset);
}

// Samples with lower ≤ timeMs ≤ upper, found by binary search over the time-ordered list.
std::span<const CursorSample> samplesBetween(std::span<const CursorSample> samples, std::int64_t lower, std::int64_t upper) {
    auto first = std::lower_bound(samples.begin(), samples.end(), lower,
                                  [](const CursorSample& s, std::int64_t t) { return s.timeMs < t; });
    auto last = first;
    while (last != samples.end() && last->timeMs <= upper)
        ++last;
    return {first, last};
}

struct TrailPoint {
    QPointF at;
    double fade = 0;
};

// Keeps the first and the last point and each point between that lies at least
// `minDistance` from the last one kept.
std::vector<TrailPoint> decimateTrailPoints(const std::vector<TrailPoint>& points, double minDistance) {
    if (points.size() <= 2)
        return points;
    std::vector<TrailPoint> kept{points.front()};
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        const QPointF d = points[i].at - kept.back().at;
        if (std::hypot(d.x(), d.y()) >= minDistance)
            kept.push_back(points[i]);
    }
    kept.push_back(points.back());
    return kept;
}

} // namespace

std::optional<PositionedImage> renderCursorHalo(std::int64_t timeMs, std::optional<std::int64_t> lastClickMs, double cx,
                                                double cy, const QRectF& rect) {
    if (!hasArea(rect))
        return std::nullopt;
    double pulse = 0;
    if (lastClickMs) {
        const double d = double(timeMs) - double(*lastClickMs);
        if (d >= 0 && d <= 380) {
            const double q = d / 380.0;
            pulse = q < 0.3 ? q / 0.3 : (1 - q) / 0.7;
        }
    }
    const double radius = std::max(0.025 * std::min(rect.width(), rect.height()), 22.0) * (1 + 0.55 * pulse);
    const double ring = std::max(0.14 * radius, 3.0);
    const QPointF centre = samplePixel(rect, cx, cy);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    std::optional<Canvas> canvas = canvasFor(bitmapBox(circle, ring + 3, rect));
    if (!canvas)
        return std::nullopt;
    {
        QPainter painter(&canvas->image);
        prepare(painter, *canvas);
        const std::array<double, 4> fill{1.0, 0.86, 0.12, 1.0};
        painter.setPen(Qt::NoPen);
        painter.setBrush(rgba(fill, 0.26 + 0.16 * pulse));
        painter.drawEllipse(centre, radius, radius);
        const std::array<double, 4> stroke{1.0, 0.76, 0.0, 1.0};
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(rgba(stroke, 0.86 + 0.14 * pulse), ring));
        painter.drawEllipse(centre, radius - ring / 2, radius - ring / 2);
    }
    return PositionedImage{std::move(canvas->image), canvas->offset};
}

std::optional<PositionedImage> renderCursorTrail(std::span<const CursorSample> points, std::span<const double> color,
                                                 double time, double window, const QRectF& rect, double width) {
    if (!std::isfinite(time) || points.empty() || !(window > 0) || !hasArea(rect))
        return std::nullopt;
    const double strokeWidth = std::clamp(std::isfinite(width) ? width : 10.0, 1.0, 200.0);
    const std::int64_t now = wholeMs(time);
    const auto span = static_cast<std::int64_t>(windowMs(window, 500));

    std::vector<TrailPoint> trail;
    for (const CursorSample& s : samplesBetween(points, now - span, now)) {
        const double fade = std::clamp(1.0 - double(now - s.timeMs) / double(std::max<std::int64_t>(span, 1)), 0.0, 1.0);
        trail.push_back({samplePixel(rect, s.cx, s.cy), fade});
    }
    if (trail.size() < 2)
        return std::nullopt;
    trail = decimateTrailPoints(trail, std::max(0.15 * strokeWidth, 1.5));
    if (trail.size() < 2)
        return std::nullopt;

    // The points' bounding box by hand: QRectF::united() drops empty rectangles, and a
    // still pointer gives only those.
    double left = trail.front().at.x(), right = left, top = trail.front().at.y(), bottom = top;
    for (const TrailPoint& p : trail) {
        left = std::min(left, p.at.x());
        right = std::max(right, p.at.x());
        top = std::min(top, p.at.y());
        bottom = std::max(bottom, p.at.y());
    }
    std::optional<Canvas> canvas = canvasFor(bitmapBox(QRectF(QPointF(left, top), QPointF(right, bottom)), strokeWidth + 4, rect));
    if (!canvas)
        return std::nullopt;

    const std::array<double, 4> c = components(color, {1.0, 0.9, 0.3, 0.9});
    {
        QPainter painter(&canvas->image);
        prepare(painter, *canvas);
        const std::size_t n = trail.size();
        auto mid = [&](std::size_t a, std::size_t b) { return (trail[a].at + trail[b].at) / 2; };
        for (std::size_t j = 0; j + 1 < n; ++j) {
            const double alpha = (trail[j].fade + trail[j + 1].fade) / 2 * c[3];
            if (alpha <= 0.01)
                continue;
            const QPointF start = j == 0 ? trail[0].at : mid(j - 1, j);
            const QPointF end = j + 1 == n - 1 ? trail[n - 1].at : mid(j, j + 1);
            QPen pen(rgba(c, alpha), strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            if (start == end) {
                // A pointer that stood still: a round dot as wide as the stroke, which a
                // zero-length stroke would not give.
                painter.setPen(Qt::NoPen);
                painter.setBrush(rgba(c, alpha));
                painter.drawEllipse(start, strokeWidth / 2, strokeWidth / 2);
                continue;
            }
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            QPainterPath path(start);
            if (n == 2)
                path.lineTo(end);
            else
                path.quadTo(trail[j].at, end);
            painter.drawPath(path);
        }
        const double headAlpha = c[3] * trail.back().fade;
        if (headAlpha > 0.01) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(rgba(c, headAlpha));
            painter.drawEllipse(trail.back().at, 0.8 * strokeWidth, 0.8 * strokeWidth);
        }
    }
    return PositionedImage{std::move(canvas->image), canvas->offset};
}

std::optional<PositionedImage> renderClickRipples(std::span<const CursorSample> clicks, std::span<const double> color,
                                                  double time, double window, const QRectF& rect, double maxRadius) {
    if (!std::isfinite(time) || clicks.empty() || !(window > 0) || !hasArea(rect))
        return std::nullopt;
    const auto span = static_cast<std::int64_t>(windowMs(window, 600));
    const double radius = !std::isfinite(maxRadius) ? 40.0 : maxRadius <= 1 ? 1.0 : std::min(maxRadius, 500.0);
    const std::int64_t now = wholeMs(time);

    struct Ripple {
        QPointF centre;
        double progress;
    };
    std::vector<Ripple> used;
    for (const CursorSample& click : samplesBetween(clicks, now - span, now)) {
        const double q = double(now - click.timeMs) / double(span < 2 ? 1 : span);
        if (q >= 0 && q <= 1)
            used.push_back({samplePixel(rect, click.cx, click.cy), q});
    }
    if (used.empty())
        return std::nullopt;

    const double ring = std::max(0.08 * radius, 2.0);
    double left = used.front().centre.x(), right = left, top = used.front().centre.y(), bottom = top;
    for (const Ripple& r : used) {
        left = std::min(left, r.centre.x());
        right = std::max(right, r.centre.x());
        top = std::min(top, r.centre.y());
        bottom = std::max(bottom, r.centre.y());
    }
    std::optional<Canvas> canvas = canvasFor(bitmapBox(QRectF(QPointF(left, top), QPointF(right, bottom)), radius + ring + 2, rect));
    if (!canvas)
        return std::nullopt;

    const std::array<double, 4> c = components(color, {1.0, 0.3, 0.3, 0.85});
    {
        QPainter painter(&canvas->image);
        prepare(painter, *canvas);
        for (const Ripple& r : used) {
            const double grown = std::pow(r.progress, 0.7) * radius;
            if (grown < 0.5)
                continue;
            const double alpha = (1 - r.progress) * c[3];
            if (alpha <= 0.01)
                continue;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(rgba(c, alpha), ring, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawEllipse(r.centre, grown, grown);
            if (r.progress < 0.15) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(rgba(c, (1 - r.progress / 0.15) * c[3]));
                painter.drawEllipse(r.centre, 1.2 * ring, 1.2 * ring);
            }
        }
    }
    return PositionedImage{std::move(canvas->image), canvas->offset};
}

void compositeOver(QImage& frame, const PositionedImage& overlay) {
    if (frame.isNull() || overlay.image.isNull())
        return;
    QPainter painter(&frame);
    painter.drawImage(overlay.offset, overlay.image);
}

} // namespace vesk
