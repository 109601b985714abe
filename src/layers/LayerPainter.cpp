#include "layers/LayerPainter.h"

#include "layers/DrawingLayer.h"
#include "layers/FixedGaussian.h"
#include "layers/LayerGeometry.h"
#include "layers/StrokeClip.h"
#include "layers/ThisThread.h"

#include <opencv2/imgproc.hpp>

#include <QPaintDevice>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

// The alpha of a drawn tile, a byte a pixel, row after row.
std::vector<uchar> alphaOf(const QImage& tile) {
    const int w = tile.width(), h = tile.height();
    std::vector<uchar> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        uchar* dst = alpha.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            dst[x] = static_cast<uchar>(qAlpha(src[x]));
    }
    return alpha;
}

// The shadow of a tile of `w` × `h` pixels whose alpha is `alpha`: the alpha blurred and
// tinted black at the shadow's alpha.
QImage shadowOf(std::vector<uchar> alpha, int w, int h, const ShadowParams& shadow) {
    cv::Mat plane(h, w, CV_8UC1, alpha.data());
    const double sigma = blurSigma(shadow.blur);
    if (sigma >= 0.05) {
        // OpenCV's blur to the bit, worked out on this thread: a shadow's tile is small,
        // and handing it to a thread pool costs more than blurring it.
        if (const auto gaussian = FixedGaussian::of(0, sigma))
            plane = gaussian->blur(plane, FixedGaussian::Edge::zero);
        else
            cv::GaussianBlur(plane, plane, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    }
    const double tint = std::isnan(shadow.alpha) ? 0.0 : std::clamp(shadow.alpha, 0.0, 1.0);
    // Premultiplied black at each blurred alpha, tinted, worked out once per value.
    std::array<QRgb, 256> tinted;
    for (int a = 0; a < 256; ++a)
        tinted[std::size_t(a)] = static_cast<QRgb>(std::lround(a * tint)) << 24;
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const auto* src = plane.ptr<uchar>(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = tinted[src[x]];
    }
    return out;
}

QImage shadowOf(const QImage& tile, const ShadowParams& shadow) {
    return shadowOf(alphaOf(tile), tile.width(), tile.height(), shadow);
}

// What a shadow memo keeps at most: a layer far larger than the screen would otherwise
// keep several times its size alive with it.
constexpr qint64 kLargestKeptShadowTile = 2048LL * 2048;
constexpr qint64 kMostKeptShadowBytes = 24LL * 1024 * 1024;
constexpr std::size_t kMostKeptShadows = 16;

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

// One operation's shadow: the alpha of its whole tile (the operation drawn with nothing of
// it cut away) and the shadow blurred from it.
struct ShadowMemo::Entry {
    QSize size;
    ShadowParams params;
    std::vector<uchar> alpha;
    QImage shadow;

    qint64 bytes() const { return qint64(alpha.size()) * 5; }
    // Whether `alpha`, of `part` (in the whole tile's own pixels), is the kept alpha there.
    bool holds(const std::vector<uchar>& part, const QRect& at) const {
        if (!QRect(QPoint(0, 0), size).contains(at) || part.size() != std::size_t(at.width()) * std::size_t(at.height()))
            return false;
        const std::size_t row = std::size_t(at.width());
        for (int y = 0; y < at.height(); ++y)
            if (std::memcmp(part.data() + std::size_t(y) * row,
                            alpha.data() + std::size_t(at.y() + y) * std::size_t(size.width()) + std::size_t(at.x()), row) != 0)
                return false;
        return true;
    }
};

ShadowMemo::ShadowMemo() = default;
ShadowMemo::~ShadowMemo() = default;

int ShadowMemo::reused() const {
    const std::lock_guard lock(m_mutex);
    return m_reused;
}

int ShadowMemo::blurred() const {
    const std::lock_guard lock(m_mutex);
    return m_blurred;
}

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

void LayerPainter::applyShadowStyle(const DrawingLayer& layer) {
    applyShadowStyle(layer.shadow());
    m_shadowMemo = layer.shadowMemo();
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
    QPen drawnPen = pen;
    if (drawn.dashesLaid)
        drawnPen.setStyle(Qt::SolidLine);
    // The whole stroke, for a shadow memo that keeps the shadow of the whole operation.
    const auto whole = [&](QPainter& p) {
        const StrokedPart all = strokedPart(path, shape, std::nullopt);
        QPen allPen = pen;
        if (all.dashesLaid)
            allPen.setStyle(Qt::SolidLine);
        p.strokePath(all.path, allPen);
    };
    runOperation(t.mapRect(bounds), [&](QPainter& p) { p.strokePath(drawn.path, drawnPen); }, whole);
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
    runOperation(m_state.transform.mapRect(target), [&](QPainter& p) { ThisThread::drawImage(p, target, image); });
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
    // A group that casts its shadow through a memo is drawn whole while the memo has no
    // shadow of the whole of it, so that one is kept for the draws that show a part.
    if (m_state.shadow && m_shadowMemo && bounds) {
        const QRectF device = m_state.transform.mapRect(*bounds);
        const QRect whole = isFiniteRect(device) ? device.toAlignedRect().adjusted(-2, -2, 2, 2) : QRect();
        if (!whole.isEmpty() && qint64(whole.width()) * whole.height() <= kLargestKeptShadowTile) {
            layer->whole = whole;
            if (!m_shadowMemo->holdsWhole(m_shadowsCast, whole.size(), *m_state.shadow))
                area = whole;
        }
    }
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
        compositeTile(std::move(layer->image), layer->rect.topLeft(), layer->whole);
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

void LayerPainter::runOperation(const QRectF& deviceBounds, const std::function<void(QPainter&)>& draw,
                                const std::function<void(QPainter&)>& drawWhole) {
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
    const auto drawn = [&](const QRect& rect, const std::function<void(QPainter&)>& how) {
        QImage tile(rect.size(), QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter p(&tile);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setWorldTransform(m_state.transform * QTransform::fromTranslate(-rect.x(), -rect.y()));
        how(p);
        return tile;
    };
    QImage tile = drawn(tileRect, draw);
    if (!m_state.shadow || !m_shadowMemo) {
        compositeTile(std::move(tile), tileRect.topLeft());
        return;
    }
    const int margin = blurMargin(blurSigma(m_state.shadow->blur));
    const QRect whole = deviceBounds.adjusted(-margin - 2, -margin - 2, margin + 2, margin + 2).toAlignedRect();
    compositeTile(std::move(tile), tileRect.topLeft(), whole,
                  [&] { return drawn(whole, drawWhole ? drawWhole : draw); });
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

void LayerPainter::compositeTile(QImage tile, QPoint origin, const QRect& whole, const std::function<QImage()>& drawWhole) {
    QImage shadow;
    QPointF shadowOrigin;
    if (m_state.shadow) {
        QPoint shadowTile = origin;
        shadow = shadowFor(tile, shadowTile, whole, drawWhole);
        // The shadow offset points up; device pixels count down.
        shadowOrigin = QPointF(shadowTile) + QPointF(m_state.shadow->offset.x(), -m_state.shadow->offset.y());
        applyClips(shadow, shadowOrigin);
    }
    applyClips(tile, QPointF(origin));
    drawComposited(tile, QPointF(origin), shadow, shadowOrigin, m_state.alpha);
}

QImage LayerPainter::shadowFor(const QImage& tile, QPoint& origin, const QRect& whole,
                               const std::function<QImage()>& drawWhole) {
    const ShadowParams& params = *m_state.shadow;
    if (!m_shadowMemo)
        return shadowOf(tile, params);
    ShadowMemo& memo = *m_shadowMemo;
    const std::size_t index = m_shadowsCast++;
    const QRect part(origin, tile.size());
    if (whole.isEmpty() || !whole.contains(part) || qint64(whole.width()) * whole.height() > kLargestKeptShadowTile ||
        index >= kMostKeptShadows)
        return shadowOf(tile, params);
    // The visible pixels of a shadow come from the alpha within the blur's reach of them,
    // which the tile drawn holds whole (it is cut only beyond that reach): where the tile's
    // alpha is the kept one, the kept shadow of the whole gives them exactly, and what it
    // holds beyond them lies where nothing can be drawn.
    const QRect at = part.translated(-whole.topLeft());
    std::vector<uchar> alpha = alphaOf(tile);
    std::shared_ptr<const ShadowMemo::Entry> kept;
    {
        const std::lock_guard lock(memo.m_mutex);
        if (index < memo.m_entries.size())
            kept = memo.m_entries[index];
    }
    if (kept && kept->size == whole.size() && kept->params == params && kept->holds(alpha, at)) {
        const std::lock_guard lock(memo.m_mutex);
        ++memo.m_reused;
        origin = whole.topLeft();
        return kept->shadow;
    }
    std::shared_ptr<ShadowMemo::Entry> made;
    if (part == whole || drawWhole) {
        made = std::make_shared<ShadowMemo::Entry>();
        made->size = whole.size();
        made->params = params;
        made->alpha = part == whole ? alpha : alphaOf(drawWhole());
        made->shadow = shadowOf(made->alpha, whole.width(), whole.height(), params);
    }
    {
        const std::lock_guard lock(memo.m_mutex);
        ++memo.m_blurred;
        if (memo.m_entries.size() <= index)
            memo.m_entries.resize(index + 1);
        // A group shown in part that missed is drawn whole the next time (see
        // beginTransparencyLayer).
        memo.m_entries[index] = nullptr;
        qint64 bytes = made ? made->bytes() : 0;
        for (const auto& entry : memo.m_entries)
            bytes += entry ? entry->bytes() : 0;
        if (made && bytes <= kMostKeptShadowBytes)
            memo.m_entries[index] = made;
    }
    if (made && made->holds(alpha, at)) {
        origin = whole.topLeft();
        return made->shadow;
    }
    return shadowOf(std::move(alpha), tile.width(), tile.height(), params);
}

bool ShadowMemo::holdsWhole(std::size_t index, QSize size, const ShadowParams& params) const {
    const std::lock_guard lock(m_mutex);
    return index < m_entries.size() && m_entries[index] && m_entries[index]->size == size && m_entries[index]->params == params;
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
        ThisThread::drawImage(p, shadowOrigin, shadow);
    ThisThread::drawImage(p, origin, tile);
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
