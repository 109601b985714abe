#include "layers/LayerPainter.h"

#include "layers/LayerGeometry.h"
#include "layers/StrokeClip.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <QPaintDevice>

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {
namespace {

Qt::PenCapStyle qtCap(LineCap cap) {
    switch (cap) {
    case LineCap::butt: return Qt::FlatCap;
    case LineCap::round: return Qt::RoundCap;
    case LineCap::square: return Qt::SquareCap;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle qtJoin(LineJoin join) {
    switch (join) {
    case LineJoin::miter: return Qt::SvgMiterJoin; // falls back to bevel past the limit
    case LineJoin::round: return Qt::RoundJoin;
    case LineJoin::bevel: return Qt::BevelJoin;
    }
    return Qt::SvgMiterJoin;
}

// Standard deviation of the Gaussian that stands for a shadow's blur amount.
double blurSigma(double blur) { return blur > 0 ? blur / 2 : 0; }

int blurMargin(double sigma) { return sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) + 1 : 0; }

// Shadows of tiles up to this many pixels are blurred on the calling thread.
constexpr qint64 kSerialBlurPixels = 256 * 256;

// The shadow of a drawn tile: its alpha blurred and tinted black at the shadow's alpha.
QImage shadowOf(const QImage& tile, const ShadowParams& shadow) {
    const int w = tile.width(), h = tile.height();
    cv::Mat alpha(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        auto* dst = alpha.ptr<uchar>(y);
        for (int x = 0; x < w; ++x)
            dst[x] = static_cast<uchar>(qAlpha(src[x]));
    }
    const double sigma = blurSigma(shadow.blur);
    if (sigma >= 0.05) {
        const auto blur = [&] { cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT); };
        // OpenCV splits even a badge's few rows among its worker threads and waits for
        // them, which costs far more than the blur (thousands of thread switches for one
        // inspector tile panel on a busy machine). Inside a one-stripe parallel region the
        // blur runs on this thread, to the same pixels; large shadows keep the threads.
        if (qint64(w) * h <= kSerialBlurPixels)
            cv::parallel_for_(cv::Range(0, 1), [&](const cv::Range&) { blur(); });
        else
            blur();
    }
    const double tint = std::isnan(shadow.alpha) ? 0.0 : std::clamp(shadow.alpha, 0.0, 1.0);
    // Premultiplied black at each blurred alpha, tinted, worked out once per value.
    std::array<QRgb, 256> tinted;
    for (int a = 0; a < 256; ++a)
        tinted[std::size_t(a)] = static_cast<QRgb>(std::lround(a * tint)) << 24;
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const auto* src = alpha.ptr<uchar>(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = tinted[src[x]];
    }
    return out;
}

// Beyond these a fill's pixels are not kept: a whole-pixel shift that no int holds, or a
// tile larger than 64 MiB (a damaged size rather than a real annotation).
constexpr double kLargestKeptShift = 1e9;
constexpr qint64 kLargestKeptTile = 4096LL * 4096;

} // namespace

struct FillCache::Pixels {
    // What the pixels were made for. The transform is the device transform less a
    // whole-pixel translation, which only moves them.
    QTransform transform;
    QColor color;
    double alpha = 1;
    std::optional<ShadowParams> shadow;
    // The fill, with the alpha already applied when there is no shadow (the exact pixels
    // a direct fill leaves), else without it, as the shadow's tile is composited.
    QImage tile;
    QPoint origin;
    QImage shadowImage;
    QPointF shadowOrigin;

    bool madeFor(const QTransform& t, const QColor& c, double a, const std::optional<ShadowParams>& s) const {
        return transform == t && color == c && alpha == a && shadow == s;
    }
};

QPen makePen(const StrokeSpec& stroke) {
    const double width = std::isfinite(stroke.width) ? std::max(0.0, stroke.width) : 0.0;
    QPen pen(stroke.color.toQColor(), width, Qt::SolidLine, qtCap(stroke.cap), qtJoin(stroke.join));
    pen.setMiterLimit(stroke.miterLimit);
    if (stroke.dash && stroke.dash->on > 0 && stroke.dash->off > 0) {
        const double unit = width > 0 ? width : 1.0;
        pen.setDashPattern({stroke.dash->on / unit, stroke.dash->off / unit});
        pen.setDashOffset(0);
    }
    return pen;
}

LayerPainter::LayerPainter(QPainter& painter) : m_painter(painter) {
    m_painter.save();
    auto root = std::make_unique<Target>();
    root->painter = &m_painter;
    // The painter's device transform is its world transform followed by a fixed part
    // (the device pixel ratio); drawing in device pixels undoes only that part.
    const QTransform fixedPart = m_painter.worldTransform().inverted() * m_painter.deviceTransform();
    root->fromDevice = fixedPart.inverted();
    if (const QPaintDevice* device = m_painter.device()) {
        const double ratio = std::max(1.0, device->devicePixelRatio());
        root->rect = QRect(0, 0, static_cast<int>(std::ceil(device->width() * ratio)),
                           static_cast<int>(std::ceil(device->height() * ratio)));
    }
    if (m_painter.hasClipping())
        root->rect &= m_painter.deviceTransform().mapRect(m_painter.clipBoundingRect()).toAlignedRect();
    m_state.transform = m_painter.deviceTransform();
    m_targets.push_back(std::move(root));
}

LayerPainter::~LayerPainter() {
    while (!m_layerSaveDepth.empty())
        endTransparencyLayer();
    m_painter.restore();
}

void LayerPainter::save() { m_saved.push_back(m_state); }

void LayerPainter::restore() {
    if (m_saved.empty())
        return;
    m_state = std::move(m_saved.back());
    m_saved.pop_back();
}

void LayerPainter::setAlpha(double alpha) { m_state.alpha = std::isnan(alpha) ? 1.0 : std::clamp(alpha, 0.0, 1.0); }

double LayerPainter::alpha() const { return m_state.alpha; }

void LayerPainter::applyShadowStyle(ShadowStyle style) {
    if (auto params = ShadowStyles::params(style))
        m_state.shadow = params;
}

void LayerPainter::setShadow(std::optional<ShadowParams> shadow) { m_state.shadow = shadow; }

void LayerPainter::setBlendMode(BlendMode mode) { m_state.blend = mode; }

void LayerPainter::translate(double dx, double dy) { m_state.transform = QTransform::fromTranslate(dx, dy) * m_state.transform; }

void LayerPainter::rotate(double radians) { m_state.transform = QTransform().rotateRadians(radians) * m_state.transform; }

void LayerPainter::scale(double sx, double sy) { m_state.transform = QTransform::fromScale(sx, sy) * m_state.transform; }

void LayerPainter::concat(const QTransform& transform) { m_state.transform = transform * m_state.transform; }

QTransform LayerPainter::transform() const { return m_state.transform; }

void LayerPainter::clipToPath(const QPainterPath& path, Qt::FillRule rule) {
    QPainterPath device = m_state.transform.map(path);
    device.setFillRule(rule);
    const QRect bounds = isFiniteRect(device.boundingRect()) ? device.boundingRect().toAlignedRect() : QRect();
    m_state.clipBounds = m_state.clips.empty() ? bounds : (m_state.clipBounds & bounds);
    m_state.clips.push_back(std::move(device));
}

void LayerPainter::fillPath(const QPainterPath& path, const CodableColor& color, Qt::FillRule rule) {
    QPainterPath shape = path;
    shape.setFillRule(rule);
    // Erasing goes by coverage alone, whatever the colour.
    const QColor paint = m_state.blend == BlendMode::clear ? QColor(Qt::black) : color.toQColor();
    runOperation(m_state.transform.mapRect(shape.controlPointRect()),
                 [&](QPainter& p) { p.fillPath(shape, paint); });
}

void LayerPainter::fillPath(const QPainterPath& path, const CodableColor& color, FillCache& cache,
                            Qt::FillRule rule) {
    const QTransform& t = m_state.transform;
    if (!fillPixelsAreExact() || !(std::abs(t.dx()) < kLargestKeptShift && std::abs(t.dy()) < kLargestKeptShift)) {
        fillPath(path, color, rule);
        return;
    }
    QPainterPath shape = path;
    shape.setFillRule(rule);
    const QRectF deviceBounds = t.mapRect(shape.controlPointRect());
    if (!isFiniteRect(deviceBounds) || visibleRect().isEmpty())
        return;
    if (m_state.shadow) {
        // Kept pixels hold the whole shadow; a tile that the visible area would cut is
        // drawn afresh, as its cut shadow differs.
        const int margin = blurMargin(blurSigma(m_state.shadow->blur));
        const QRectF grown = deviceBounds.adjusted(-margin - 2, -margin - 2, margin + 2, margin + 2);
        if (operationTile(deviceBounds) != grown.toAlignedRect()) {
            fillPath(path, color, rule);
            return;
        }
    } else if (!deviceBounds.intersects(QRectF(visibleRect()))) {
        return;
    }

    const QPoint whole(static_cast<int>(std::floor(t.dx())), static_cast<int>(std::floor(t.dy())));
    const QTransform rest = t * QTransform::fromTranslate(-whole.x(), -whole.y());
    const QColor paint = color.toQColor();
    std::shared_ptr<const FillCache::Pixels> pixels;
    {
        const std::lock_guard lock(cache.m_mutex);
        pixels = cache.m_pixels;
    }
    if (!pixels || !pixels->madeFor(rest, paint, m_state.alpha, m_state.shadow)) {
        pixels = renderFill(shape, paint, rest);
        if (!pixels) {
            fillPath(path, color, rule);
            return;
        }
        const std::lock_guard lock(cache.m_mutex);
        cache.m_pixels = pixels;
    }
    const QPointF shift(whole);
    if (pixels->shadow)
        drawComposited(pixels->tile, pixels->origin + shift, pixels->shadowImage, pixels->shadowOrigin + shift,
                       m_state.alpha);
    else
        drawComposited(pixels->tile, pixels->origin + shift, {}, {}, 1.0);
}

bool LayerPainter::fillPixelsAreExact() const {
    if (m_state.blend != BlendMode::normal || !m_state.clips.empty())
        return false;
    const QPainter& target = *m_targets.back()->painter;
    const QPaintDevice* device = target.device();
    return !target.hasClipping() && device && device->devType() == QInternal::Image &&
           static_cast<const QImage*>(device)->format() == QImage::Format_ARGB32_Premultiplied;
}

std::shared_ptr<const FillCache::Pixels> LayerPainter::renderFill(const QPainterPath& shape, const QColor& color,
                                                                  const QTransform& transform) const {
    auto pixels = std::make_shared<FillCache::Pixels>();
    pixels->transform = transform;
    pixels->color = color;
    pixels->alpha = m_state.alpha;
    pixels->shadow = m_state.shadow;
    const int margin = m_state.shadow ? blurMargin(blurSigma(m_state.shadow->blur)) : 0;
    const QRect rect = transform.mapRect(shape.controlPointRect())
                           .adjusted(-margin - 2, -margin - 2, margin + 2, margin + 2)
                           .toAlignedRect();
    if (rect.isEmpty() || qint64(rect.width()) * rect.height() > kLargestKeptTile)
        return nullptr;
    pixels->origin = rect.topLeft();
    pixels->tile = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (pixels->tile.isNull())
        return nullptr;
    pixels->tile.fill(Qt::transparent);
    {
        QPainter p(&pixels->tile);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setWorldTransform(transform * QTransform::fromTranslate(-rect.x(), -rect.y()));
        // Filled over transparency at the alpha, then laid on unchanged, the fill leaves
        // the same pixels as one painted straight onto the target.
        if (!m_state.shadow)
            p.setOpacity(m_state.alpha);
        p.fillPath(shape, color);
    }
    if (m_state.shadow) {
        pixels->shadowImage = shadowOf(pixels->tile, *m_state.shadow);
        pixels->shadowOrigin =
            QPointF(rect.topLeft()) + QPointF(m_state.shadow->offset.x(), -m_state.shadow->offset.y());
    }
    return pixels;
}

void LayerPainter::strokePath(const QPainterPath& path, const StrokeSpec& stroke) {
    QPen pen = makePen(stroke);
    if (m_state.blend == BlendMode::clear)
        pen.setColor(Qt::black);
    StrokeShape shape;
    shape.halfWidth = pen.widthF() / 2;
    shape.cap = stroke.cap;
    shape.join = stroke.join;
    shape.reach = shape.halfWidth * std::max(std::sqrt(2.0), stroke.join == LineJoin::miter ? stroke.miterLimit : 1.0) + 1;
    // A hairline's dashes are measured in device pixels, which only a translation keeps.
    if (!pen.dashPattern().isEmpty() && (pen.widthF() > 0 || m_state.transform.type() <= QTransform::TxTranslate)) {
        shape.dashPeriod = stroke.dash->on + stroke.dash->off;
        shape.dashOn = stroke.dash->on;
    }
    const QTransform& t = m_state.transform;
    shape.deviceScale = std::sqrt(std::abs(t.determinant()));
    const QRectF bounds = path.controlPointRect().adjusted(-shape.reach, -shape.reach, shape.reach, shape.reach);
    if (!isFiniteRect(bounds) || visibleRect().isEmpty())
        return;
    // The operation keeps the bounds of the whole path (they fix the tile its shadow is
    // blurred in), while the stroke itself is built only from what reaches the pixels
    // that can change.
    // A transform that cannot be undone flattens everything to nothing.
    const auto view = strokeView();
    if (!view)
        return;
    const StrokedPart drawn = strokedPart(path, shape, view);
    if (drawn.dashesLaid)
        pen.setStyle(Qt::SolidLine);
    runOperation(t.mapRect(bounds), [&](QPainter& p) { p.strokePath(drawn.path, pen); });
}

std::optional<StrokeView> LayerPainter::strokeView() const {
    const QRect device = reachableRect();
    bool invertible = false;
    const QTransform back = m_state.transform.inverted(&invertible);
    if (device.isEmpty() || !invertible)
        return std::nullopt;
    // A little room keeps every pixel of the area well inside whatever is found to cover it.
    const QRectF grown = QRectF(device).adjusted(-2, -2, 2, 2);
    StrokeView view{back.mapRect(grown),
                    {back.map(grown.topLeft()), back.map(grown.topRight()), back.map(grown.bottomRight()),
                     back.map(grown.bottomLeft())}};
    if (!isFiniteRect(view.area))
        return std::nullopt;
    return view;
}

QRectF LayerPainter::drawnArea() const {
    const auto view = strokeView();
    // Everywhere, as far as arithmetic on its edges stays finite.
    if (!view)
        return QRectF(-1e15, -1e15, 2e15, 2e15);
    return view->area;
}

void LayerPainter::strokePolyline(std::span<const QPointF> points, const StrokeSpec& stroke) {
    if (points.size() < 2)
        return;
    if (!allAtOnePoint(points)) {
        QPainterPath path(points.front());
        for (QPointF p : points.subspan(1))
            path.lineTo(p);
        strokePath(path, stroke);
        return;
    }
    // Qt strokes nothing for a path that never leaves its first point, while a round or
    // square cap still marks it: a disc, or a square along the x axis.
    const double half = makePen(stroke).widthF() / 2;
    if (stroke.cap == LineCap::butt || !(half > 0))
        return;
    const QPointF c = points.front();
    const QRectF box(c.x() - half, c.y() - half, 2 * half, 2 * half);
    QPainterPath dot;
    if (stroke.cap == LineCap::round)
        dot.addEllipse(box);
    else
        dot.addRect(box);
    fillPath(dot, stroke.color);
}

void LayerPainter::drawLinearGradient(const CodableColor& startColor, const CodableColor& endColor, QPointF from,
                                      QPointF to) {
    QLinearGradient gradient(from, to);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, startColor.toQColor());
    gradient.setColorAt(1, endColor.toQColor());
    const QRect area = visibleRect();
    runOperation(QRectF(area), [&](QPainter& p) {
        // Cover the whole tile, whatever the transform.
        const QRectF logical = p.worldTransform().inverted().mapRect(QRectF(0, 0, p.device()->width(), p.device()->height()));
        p.fillRect(logical, gradient);
    });
}

void LayerPainter::drawImage(const QRectF& target, const QImage& image) {
    runOperation(m_state.transform.mapRect(target), [&](QPainter& p) { p.drawImage(target, image); });
}

void LayerPainter::paint(const QRectF& bounds, const std::function<void(QPainter&)>& draw) {
    runOperation(m_state.transform.mapRect(bounds), draw);
}

void LayerPainter::beginTransparencyLayer(std::optional<QRectF> bounds) {
    save();
    m_layerSaveDepth.push_back(m_saved.size());
    // The group casts the shadow in force now when it ends, so it holds what casts a
    // shadow onto what can show as well.
    QRect area = reachableRect();
    if (bounds) {
        const QRectF device = m_state.transform.mapRect(*bounds);
        area &= isFiniteRect(device) ? (device & QRectF(area)).toAlignedRect().adjusted(-2, -2, 2, 2) : QRect();
    }
    auto layer = std::make_unique<Target>();
    layer->rect = area;
    layer->image = QImage(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    layer->image.fill(Qt::transparent);
    layer->owned = std::make_unique<QPainter>(&layer->image);
    layer->owned->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    layer->painter = layer->owned.get();
    layer->fromDevice = QTransform::fromTranslate(-area.x(), -area.y());
    m_targets.push_back(std::move(layer));
    m_state.alpha = 1;
    m_state.shadow.reset();
    m_state.blend = BlendMode::normal;
}

void LayerPainter::endTransparencyLayer() {
    if (m_layerSaveDepth.empty())
        return;
    std::unique_ptr<Target> layer = std::move(m_targets.back());
    m_targets.pop_back();
    layer->owned->end();
    const std::size_t depth = m_layerSaveDepth.back();
    m_layerSaveDepth.pop_back();
    while (m_saved.size() >= depth && !m_saved.empty())
        restore();
    if (!layer->rect.isEmpty())
        compositeTile(std::move(layer->image), layer->rect.topLeft());
}

QRect LayerPainter::visibleRect() const {
    QRect area = m_targets.back()->rect;
    if (!m_state.clips.empty())
        area &= m_state.clipBounds;
    return area;
}

QPainter::CompositionMode LayerPainter::compositionMode() const {
    switch (m_state.blend) {
    case BlendMode::normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::clear: return QPainter::CompositionMode_DestinationOut;
    }
    return QPainter::CompositionMode_SourceOver;
}

void LayerPainter::runOperation(const QRectF& deviceBounds, const std::function<void(QPainter&)>& draw) {
    if (!isFiniteRect(deviceBounds))
        return;
    const QRect visible = visibleRect();
    if (visible.isEmpty())
        return;
    Target& target = *m_targets.back();
    if (!m_state.shadow && m_state.clips.empty()) {
        if (!deviceBounds.intersects(QRectF(visible)))
            return;
        QPainter& p = *target.painter;
        p.save();
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setWorldTransform(m_state.transform * target.fromDevice);
        p.setOpacity(m_state.alpha);
        p.setCompositionMode(compositionMode());
        draw(p);
        p.restore();
        return;
    }
    const QRect tileRect = operationTile(deviceBounds);
    if (tileRect.isEmpty())
        return;
    QImage tile(tileRect.size(), QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter p(&tile);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setWorldTransform(m_state.transform * QTransform::fromTranslate(-tileRect.x(), -tileRect.y()));
        draw(p);
    }
    compositeTile(std::move(tile), tileRect.topLeft());
}

QRect LayerPainter::reachableRect() const {
    int reach = 0;
    if (m_state.shadow)
        reach = blurMargin(blurSigma(m_state.shadow->blur)) +
                static_cast<int>(std::ceil(std::abs(m_state.shadow->offset.x()) + std::abs(m_state.shadow->offset.y())));
    return visibleRect().adjusted(-reach, -reach, reach, reach);
}

QRect LayerPainter::operationTile(const QRectF& deviceBounds) const {
    const int margin = m_state.shadow ? blurMargin(blurSigma(m_state.shadow->blur)) : 0;
    const QRectF grown = deviceBounds.adjusted(-margin - 2, -margin - 2, margin + 2, margin + 2);
    return (grown & QRectF(reachableRect())).toAlignedRect();
}

void LayerPainter::compositeTile(QImage tile, QPoint origin) {
    QImage shadow;
    QPointF shadowOrigin;
    if (m_state.shadow) {
        shadow = shadowOf(tile, *m_state.shadow);
        // The shadow offset points up; device pixels count down.
        shadowOrigin = QPointF(origin) + QPointF(m_state.shadow->offset.x(), -m_state.shadow->offset.y());
        applyClips(shadow, shadowOrigin);
    }
    applyClips(tile, QPointF(origin));
    drawComposited(tile, QPointF(origin), shadow, shadowOrigin, m_state.alpha);
}

void LayerPainter::drawComposited(const QImage& tile, QPointF origin, const QImage& shadow, QPointF shadowOrigin,
                                  double alpha) {
    QPainter& p = *m_targets.back()->painter;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setWorldTransform(m_targets.back()->fromDevice);
    p.setOpacity(alpha);
    p.setCompositionMode(compositionMode());
    if (!shadow.isNull())
        p.drawImage(shadowOrigin, shadow);
    p.drawImage(origin, tile);
    p.restore();
}

void LayerPainter::applyClips(QImage& tile, QPointF origin) const {
    for (const QPainterPath& clip : m_state.clips) {
        QImage mask(tile.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-origin);
            p.fillPath(clip, Qt::black);
        }
        QPainter p(&tile);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
}

} // namespace vesk
