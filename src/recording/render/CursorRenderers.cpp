#include "recording/render/CursorRenderers.h"

#include "recording/render/OverlaySpriteCache.h"

#include <QColor>
#include <QPainter>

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

template <class Draw>
PositionedImage spriteFor(OverlaySpriteCache* cache, const OverlaySpriteCache::Key& key, Draw&& draw,
                          OverlaySpriteCache::Lifetime lifetime = OverlaySpriteCache::Lifetime::kept) {
    return cache ? cache->get(key, draw, lifetime) : draw();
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

// A round-capped stroke `width` wide along `line` (one point: a round dot as wide as the
// stroke), in premultiplied `ink`, as a sprite: each pixel covered by how far its centre
// lies inside the stroke's edge, the widest piece of the line counting where pieces
// overlap, as one stroked path does. Computed here rather than by QPainter: a trail needs
// a few new segments every frame, and Qt's rasteriser costs tens of microseconds per
// stroke and hands larger ones to its thread pool.
PositionedImage strokeSprite(std::span<const QPointF> line, double width, QRgb ink) {
    if (line.empty())
        return {};
    const double half = width / 2;
    double left = line[0].x(), right = left, top = line[0].y(), bottom = top;
    for (const QPointF& p : line) {
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    const QRect box = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-half - 1, -half - 1, half + 1, half + 1).toAlignedRect();
    if (box.isEmpty())
        return {};
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    const int w = box.width(), h = box.height();
    std::vector<float> cover(std::size_t(w) * std::size_t(h), 0.0f);
    // Beyond `outer` from the line a pixel is uncovered, within `inner` fully covered: only
    // the ring between needs a square root.
    const double outer = (half + 0.5) * (half + 0.5);
    const double inner = half > 0.5 ? (half - 0.5) * (half - 0.5) : -1.0;
    auto piece = [&](QPointF a, QPointF b) {
        const double abx = b.x() - a.x(), aby = b.y() - a.y();
        const double lengthSquared = abx * abx + aby * aby;
        const QRect reach = QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                                   QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())))
                                .adjusted(-half - 1, -half - 1, half + 1, half + 1)
                                .toAlignedRect()
                                .intersected(box);
        for (int y = reach.top(); y <= reach.bottom(); ++y) {
            float* row = cover.data() + std::size_t(y - box.top()) * std::size_t(w) - box.left();
            const double py = y + 0.5 - a.y();
            for (int x = reach.left(); x <= reach.right(); ++x) {
                const double px = x + 0.5 - a.x();
                const double t = lengthSquared > 0 ? std::clamp((px * abx + py * aby) / lengthSquared, 0.0, 1.0) : 0.0;
                const double dx = px - t * abx, dy = py - t * aby;
                const double squared = dx * dx + dy * dy;
                if (squared >= outer)
                    continue;
                const float c = squared <= inner ? 1.0f : float(std::min(half + 0.5 - std::sqrt(squared), 1.0));
                row[x] = std::max(row[x], c);
            }
        }
    };
    if (line.size() == 1)
        piece(line[0], line[0]);
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        piece(line[i], line[i + 1]);
    for (int y = 0; y < h; ++y) {
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const float* row = cover.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            if (row[x] <= 0)
                continue;
            const uint weight = uint(row[x] * 256.0f + 0.5f);
            out[x] = qRgba(int(qRed(ink) * weight >> 8), int(qGreen(ink) * weight >> 8), int(qBlue(ink) * weight >> 8),
                           int(qAlpha(ink) * weight >> 8));
        }
    }
    return PositionedImage{std::move(image), box.topLeft()};
}

// A quadratic curve as a line through points about 8 pixels apart: a trail segment is
// a few tens of pixels long, and its curve bends little within 8 pixels.
std::vector<QPointF> flattenedQuad(QPointF start, QPointF control, QPointF end) {
    const double reach = QLineF(start, control).length() + QLineF(control, end).length();
    const int pieces = std::clamp(int(std::ceil(reach / 8.0)), 1, 32);
    std::vector<QPointF> line;
    line.reserve(std::size_t(pieces) + 1);
    for (int i = 0; i <= pieces; ++i) {
        const double t = double(i) / pieces, u = 1 - t;
        line.push_back(u * u * start + 2 * u * t * control + t * t * end);
    }
    return line;
}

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

namespace {

// The trail as the sprites of its segments, each with its fade as opacity, and the box
// they are laid out in.
struct TrailLayers {
    std::vector<Layer> layers;
    QRect box;
};
std::optional<TrailLayers> trailLayers(std::span<const CursorSample> points, std::span<const double> color, double time,
                                       double window, const QRectF& rect, double width, OverlaySpriteCache* cache) {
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
    const QRgb ink = qPremultiply(rgba(c, c[3]).rgba());
    // Dots keep their sprite wherever they are: drawn at the centre's place within its
    // pixel, laid at the pixel.
    auto dot = [&](QPointF centre, double radius) {
        const Anchored at = anchored(centre);
        const QPointF phase = at.phase;
        PositionedImage sprite = spriteFor(cache, OverlaySpriteCache::key(kTrailDot, {phase.x(), phase.y(), radius, c[0], c[1], c[2], c[3]}), [&] {
            const QPointF only[] = {phase};
            return strokeSprite(only, 2 * radius, ink);
        });
        sprite.offset += at.anchor;
        return sprite;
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
        layers.push_back({spriteFor(
                              cache, key,
                              [&] {
                                  if (straight) {
                                      const QPointF line[] = {start, end};
                                      return strokeSprite(line, strokeWidth, ink);
                                  }
                                  return strokeSprite(flattenedQuad(start, control, end), strokeWidth, ink);
                              },
                              OverlaySpriteCache::Lifetime::shortLived),
                          fade});
    }
    if (c[3] * trail.back().fade > 0.01)
        layers.push_back({dot(trail.back().at, 0.8 * strokeWidth), trail.back().fade});
    return TrailLayers{std::move(layers), box};
}

} // namespace

std::optional<PositionedImage> renderCursorTrail(std::span<const CursorSample> points, std::span<const double> color,
                                                 double time, double window, const QRectF& rect, double width,
                                                 OverlaySpriteCache* cache) {
    std::optional<TrailLayers> trail = trailLayers(points, color, time, window, rect, width, cache);
    if (!trail)
        return std::nullopt;
    return flatten(trail->layers, trail->box);
}

bool drawCursorTrail(QPainter& painter, std::span<const CursorSample> points, std::span<const double> color, double time,
                     double window, const QRectF& rect, double width, OverlaySpriteCache* cache) {
    std::optional<TrailLayers> trail = trailLayers(points, color, time, window, rect, width, cache);
    if (!trail)
        return false;
    bool spills = false;
    for (const Layer& layer : trail->layers)
        spills = spills || !trail->box.contains(QRect(layer.sprite.offset, layer.sprite.image.size()));
    painter.save();
    if (spills)
        painter.setClipRect(trail->box, Qt::IntersectClip);
    for (const Layer& layer : trail->layers) {
        painter.setOpacity(layer.opacity);
        painter.drawImage(layer.sprite.offset, layer.sprite.image);
    }
    painter.restore();
    return true;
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
