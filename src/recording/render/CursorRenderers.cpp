#include "recording/render/CursorRenderers.h"

#include "recording/render/OverlaySpriteCache.h"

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

// The sprites' kinds in the cache's keys.
enum SpriteKind : std::uint32_t { kHaloSprite = 1, kRippleSprite, kTrailLine, kTrailCurve, kTrailDot };

PositionedImage spriteFor(OverlaySpriteCache* cache, const OverlaySpriteCache::Key& key,
                          const std::function<PositionedImage()>& draw) {
    return cache ? cache->get(key, draw) : draw();
}

// A centre on the quarter-pixel grid, split into its whole pixel (where the sprite is
// laid) and the rest (which the sprite is drawn with, so it is the same at every whole
// pixel).
struct Anchored {
    QPoint anchor;
    QPointF phase;
};
Anchored anchored(QPointF centre) {
    const QPointF snapped(std::round(centre.x() * 4) / 4, std::round(centre.y() * 4) / 4);
    const QPoint anchor(int(std::floor(snapped.x())), int(std::floor(snapped.y())));
    return {anchor, snapped - QPointF(anchor)};
}

// A sprite drawn with its own painter: the box around `drawn` grown by `margin`, in
// whole pixels, the painter's origin where the drawing's coordinates have theirs.
template <class Draw>
PositionedImage drawSprite(const QRectF& drawn, double margin, Draw&& draw) {
    const QRect box = drawn.adjusted(-margin, -margin, margin, margin).toAlignedRect();
    std::optional<Canvas> canvas = canvasFor(box);
    if (!canvas)
        return {};
    {
        QPainter painter(&canvas->image);
        prepare(painter, *canvas);
        draw(painter);
    }
    return PositionedImage{std::move(canvas->image), canvas->offset};
}

// The part of a sprite laid at `at` that falls into `clip`: the sprite itself, shared and
// not copied, when all of it does.
std::optional<PositionedImage> clipped(const QImage& image, QPoint at, const QRect& clip) {
    const QRect placed(at, image.size());
    if (clip.contains(placed))
        return PositionedImage{image, at};
    const QRect cut = placed & clip;
    if (cut.isEmpty())
        return std::nullopt;
    return PositionedImage{image.copy(cut.translated(-at)), cut.topLeft()};
}

QRect clipFor(const QRectF& rect, double margin) { return rect.adjusted(-margin, -margin, margin, margin).toAlignedRect(); }

// Lays sprites over a transparent bitmap of `box`, each with its own opacity.
struct Layer {
    PositionedImage sprite;
    double opacity = 1;
};
std::optional<PositionedImage> flatten(const std::vector<Layer>& layers, const QRect& box) {
    std::optional<Canvas> canvas = canvasFor(box);
    if (!canvas)
        return std::nullopt;
    {
        QPainter painter(&canvas->image);
        for (const Layer& layer : layers) {
            if (layer.sprite.image.isNull())
                continue;
            painter.setOpacity(layer.opacity);
            painter.drawImage(layer.sprite.offset - canvas->offset, layer.sprite.image);
        }
    }
    return PositionedImage{std::move(canvas->image), canvas->offset};
}

} // namespace

std::optional<PositionedImage> renderCursorHalo(std::int64_t timeMs, std::optional<std::int64_t> lastClickMs, double cx,
                                                double cy, const QRectF& rect, OverlaySpriteCache* cache) {
    if (!hasArea(rect))
        return std::nullopt;
    double pulse = 0;
    if (lastClickMs) {
        const double d = double(timeMs) - double(*lastClickMs);
        if (d >= 0 && d <= 380) {
            const double q = d / 380.0;
            pulse = std::round((q < 0.3 ? q / 0.3 : (1 - q) / 0.7) * 32) / 32;
        }
    }
    const double radius = std::max(0.025 * std::min(rect.width(), rect.height()), 22.0) * (1 + 0.55 * pulse);
    const double ring = std::max(0.14 * radius, 3.0);
    const Anchored at = anchored(samplePixel(rect, cx, cy));
    const QPointF centre = at.phase;
    const PositionedImage sprite =
        spriteFor(cache, OverlaySpriteCache::key(kHaloSprite, {centre.x(), centre.y(), radius, pulse}), [&] {
            const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
            return drawSprite(circle, ring + 3, [&](QPainter& painter) {
                const std::array<double, 4> fill{1.0, 0.86, 0.12, 1.0};
                painter.setPen(Qt::NoPen);
                painter.setBrush(rgba(fill, 0.26 + 0.16 * pulse));
                painter.drawEllipse(centre, radius, radius);
                const std::array<double, 4> stroke{1.0, 0.76, 0.0, 1.0};
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(rgba(stroke, 0.86 + 0.14 * pulse), ring));
                painter.drawEllipse(centre, radius - ring / 2, radius - ring / 2);
            });
        });
    if (sprite.image.isNull())
        return std::nullopt;
    return clipped(sprite.image, at.anchor + sprite.offset, clipFor(rect, ring + 3));
}

std::optional<PositionedImage> renderCursorTrail(std::span<const CursorSample> points, std::span<const double> color,
                                                 double time, double window, const QRectF& rect, double width,
                                                 OverlaySpriteCache* cache) {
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
    const QRect box = bitmapBox(QRectF(QPointF(left, top), QPointF(right, bottom)), strokeWidth + 4, rect);
    if (box.isEmpty())
        return std::nullopt;

    // Each segment is drawn once at the colour's own alpha and laid over the bitmap with
    // its fade as opacity, so a segment keeps its sprite while it fades out of the window.
    const std::array<double, 4> c = components(color, {1.0, 0.9, 0.3, 0.9});
    const QColor ink = rgba(c, c[3]);
    auto dot = [&](QPointF centre, double radius) {
        return spriteFor(cache, OverlaySpriteCache::key(kTrailDot, {centre.x(), centre.y(), radius, c[0], c[1], c[2], c[3]}), [&] {
            return drawSprite(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 2, [&](QPainter& painter) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(ink);
                painter.drawEllipse(centre, radius, radius);
            });
        });
    };
    std::vector<Layer> layers;
    const std::size_t n = trail.size();
    auto mid = [&](std::size_t a, std::size_t b) { return (trail[a].at + trail[b].at) / 2; };
    for (std::size_t j = 0; j + 1 < n; ++j) {
        const double fade = (trail[j].fade + trail[j + 1].fade) / 2;
        if (fade * c[3] <= 0.01)
            continue;
        const QPointF start = j == 0 ? trail[0].at : mid(j - 1, j);
        const QPointF end = j + 1 == n - 1 ? trail[n - 1].at : mid(j, j + 1);
        if (start == end) {
            // A pointer that stood still: a round dot as wide as the stroke, which a
            // zero-length stroke would not give.
            layers.push_back({dot(start, strokeWidth / 2), fade});
            continue;
        }
        const QPointF control = trail[j].at;
        const bool straight = n == 2;
        const auto key = OverlaySpriteCache::key(straight ? kTrailLine : kTrailCurve,
                                                 {start.x(), start.y(), control.x(), control.y(), end.x(), end.y(), strokeWidth,
                                                  c[0], c[1], c[2], c[3]});
        layers.push_back({spriteFor(cache, key,
                                    [&] {
                                        QPainterPath path(start);
                                        if (straight)
                                            path.lineTo(end);
                                        else
                                            path.quadTo(control, end);
                                        return drawSprite(path.controlPointRect(), strokeWidth / 2 + 2, [&](QPainter& painter) {
                                            painter.setPen(QPen(ink, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                                            painter.setBrush(Qt::NoBrush);
                                            painter.drawPath(path);
                                        });
                                    }),
                          fade});
    }
    if (c[3] * trail.back().fade > 0.01)
        layers.push_back({dot(trail.back().at, 0.8 * strokeWidth), trail.back().fade});
    return flatten(layers, box);
}

std::optional<PositionedImage> renderClickRipples(std::span<const CursorSample> clicks, std::span<const double> color,
                                                  double time, double window, const QRectF& rect, double maxRadius,
                                                  OverlaySpriteCache* cache) {
    if (!std::isfinite(time) || clicks.empty() || !(window > 0) || !hasArea(rect))
        return std::nullopt;
    const auto span = static_cast<std::int64_t>(windowMs(window, 600));
    const double radius = !std::isfinite(maxRadius) ? 40.0 : maxRadius <= 1 ? 1.0 : std::min(maxRadius, 500.0);
    const std::int64_t now = wholeMs(time);
    const double ring = std::max(0.08 * radius, 2.0);
    const std::array<double, 4> c = components(color, {1.0, 0.3, 0.3, 0.85});

    std::vector<Layer> layers;
    double left = 0, right = 0, top = 0, bottom = 0;
    for (const CursorSample& click : samplesBetween(clicks, now - span, now)) {
        const double q = double(now - click.timeMs) / double(span < 2 ? 1 : span);
        if (!(q >= 0 && q <= 1))
            continue;
        const QPointF pixel = samplePixel(rect, click.cx, click.cy);
        if (layers.empty()) {
            left = right = pixel.x();
            top = bottom = pixel.y();
        } else {
            left = std::min(left, pixel.x());
            right = std::max(right, pixel.x());
            top = std::min(top, pixel.y());
            bottom = std::max(bottom, pixel.y());
        }
        const double progress = std::round(q * 128) / 128;
        const double grown = std::pow(progress, 0.7) * radius;
        const double alpha = (1 - progress) * c[3];
        const Anchored at = anchored(pixel);
        const QPointF centre = at.phase;
        const double dotAlpha = progress < 0.15 ? (1 - progress / 0.15) * c[3] : 0;
        PositionedImage sprite;
        if (grown >= 0.5 && alpha > 0.01) {
            const auto key = OverlaySpriteCache::key(kRippleSprite, {centre.x(), centre.y(), grown, ring, alpha, dotAlpha, c[0], c[1], c[2]});
            sprite = spriteFor(cache, key, [&] {
                const double reach = std::max(grown + ring / 2, 1.2 * ring);
                return drawSprite(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach), 2, [&](QPainter& painter) {
                    painter.setBrush(Qt::NoBrush);
                    painter.setPen(QPen(rgba(c, alpha), ring, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    painter.drawEllipse(centre, grown, grown);
                    if (dotAlpha > 0) {
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(rgba(c, dotAlpha));
                        painter.drawEllipse(centre, 1.2 * ring, 1.2 * ring);
                    }
                });
            });
            sprite.offset += at.anchor;
        }
        layers.push_back({std::move(sprite), 1});
    }
    if (layers.empty())
        return std::nullopt;
    const double margin = radius + ring + 2;
    const QRect box = bitmapBox(QRectF(QPointF(left, top), QPointF(right, bottom)), margin, rect);
    if (box.isEmpty())
        return std::nullopt;
    std::vector<Layer> drawn;
    for (Layer& layer : layers)
        if (!layer.sprite.image.isNull())
            drawn.push_back(std::move(layer));
    if (drawn.empty())
        return std::nullopt;
    // One ripple needs no bitmap of its own: its sprite is the picture.
    if (drawn.size() == 1)
        return clipped(drawn.front().sprite.image, drawn.front().sprite.offset, box);
    return flatten(drawn, box);
}

void compositeOver(QImage& frame, const PositionedImage& overlay) {
    if (frame.isNull() || overlay.image.isNull())
        return;
    QPainter painter(&frame);
    painter.drawImage(overlay.offset, overlay.image);
}

} // namespace vesk
