#include "editor/CompositePass.h"

#include "editor/PaintExtent.h"
#include "foundation/ImageBands.h"
#include "foundation/InputLimits.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"

#include <QColorSpace>
#include <QPainter>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {
namespace {

// How far past its bounds an effect layer may still mark pixels (the blur of a shadow,
// the room kept around an outline): generous, since taking a source a little larger than
// needed costs little and a layer left out wrongly would change the output.
constexpr double kEffectReach = 64;

// A rectangle by its edges, which may lie at any distance (a layer far beyond the canvas)
// or be infinite, so that no arithmetic on them overflows before the pixel-size guard.
struct Edges {
    double left = 0, top = 0, right = 0, bottom = 0;

    static Edges of(const QRectF& rect) {
        const QRectF r = standardized(rect);
        return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    bool isEmpty() const { return !(right > left) || !(bottom > top); }
    Edges operator&(const Edges& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    Edges operator|(const Edges& o) const {
        if (isEmpty())
            return o;
        if (o.isEmpty())
            return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    bool meets(const Edges& o) const { return !(*this & o).isEmpty(); }
    Edges grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
};

// The right and bottom edges of the drawing surface, rounded up to whole pixels (either
// may be infinite).
QPointF surfaceCorner(const QRectF& canvasRect, QSize baseSize, const LayerList& layers) {
    double right = furthest(baseSize.width(), canvasRect.right());
    double bottom = furthest(baseSize.height(), canvasRect.bottom());
    for (const LayerPtr& layer : layers) {
        const QRectF bounds = layer->bounds();
        right = furthest(right, bounds.right());
        bottom = furthest(bottom, bounds.bottom());
    }
    return {std::ceil(right), std::ceil(bottom)};
}

// The drawing surface in image coordinates; absent when the canvas origin is not finite
// or lies beyond the pixel limit. Its left and top edges are whole pixels, its right and
// bottom edges are rounded up to whole pixels (and may be infinite).
std::optional<Edges> drawingSurface(const QRectF& canvasRect, QSize baseSize, const LayerList& layers) {
    const double limit = InputLimits::kMaxPixelSide;
    const double minX = canvasRect.x(), minY = canvasRect.y();
    if (!std::isfinite(minX) || !std::isfinite(minY) || std::abs(minX) > limit || std::abs(minY) > limit)
        return std::nullopt;
    const QPointF end = surfaceCorner(canvasRect, baseSize, layers);
    return Edges{minX <= 0 ? std::floor(minX) : 0.0, minY <= 0 ? std::floor(minY) : 0.0, end.x(), end.y()};
}

// What an effect layer reads of the drawing below it.
QRectF readRect(const DrawingLayer& layer) {
    return layer.kind() == LayerKind::magnify ? static_cast<const MagnifyLayer&>(layer).sourceRect()
                                              : static_cast<const MosaicLayer&>(layer).sampledRect();
}

// Where an effect layer can mark pixels; everything when its box is damaged.
Edges effectReach(const DrawingLayer& layer) {
    QRectF drawn = layer.bounds();
    if (layer.kind() == LayerKind::mosaic) // a polygon may reach past the rectangle
        drawn |= static_cast<const MosaicLayer&>(layer).clipPath().boundingRect();
    if (!isFiniteRect(drawn))
        return {-qInf(), -qInf(), qInf(), qInf()};
    return Edges::of(drawn).grown(kEffectReach);
}

// The geometry of a work bitmap over `work` (image coordinates, within the pixel
// limits once rounded outwards) that produces `output`.
std::optional<CompositeGeometry> placed(const Edges& work, const Edges& output, std::vector<std::size_t> effects) {
    if (work.isEmpty())
        return std::nullopt;
    const double left = std::floor(work.left), top = std::floor(work.top);
    const auto size = checkedPixelSize(std::ceil(work.right) - left, std::ceil(work.bottom) - top);
    if (!size)
        return std::nullopt;
    // Every edge lies within a pixel-limited distance of the surface origin from here on.
    const QPoint shift(-int(left), -int(top));
    const QRect workRect(-shift, *size);
    const QRect out = wholePixelsWithin(QRectF(QPointF(output.left, output.top), QPointF(output.right, output.bottom)),
                                        workRect);
    if (out.isEmpty())
        return std::nullopt;
    return CompositeGeometry{*size, shift, out.translated(shift), std::move(effects)};
}

// A premultiplied view of the image at one pixel per unit, sharing its pixels when it
// already is one, or when it is RGB32: those pixels are 0xffRRGGBB, the very bytes of the
// opaque premultiplied pixel, so a screenshot (which the screen gives as RGB32) is read
// where it lies instead of being converted on every pass, a whole 5K copy on the GUI
// thread. The view holds a reference to the image, so it outlives the caller's copy.
QImage workFormat(const QImage& image) {
    QImage out;
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        out = image;
    } else if (image.format() == QImage::Format_RGB32 && !image.isNull() && !image.colorSpace().isValid()) {
        auto* keep = new QImage(image);
        out = QImage(keep->constBits(), keep->width(), keep->height(), keep->bytesPerLine(),
                     QImage::Format_ARGB32_Premultiplied, [](void* held) { delete static_cast<QImage*>(held); }, keep);
    } else {
        out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (!out.isNull() && out.devicePixelRatio() != 1)
        out.setDevicePixelRatio(1); // layer geometry is in pixels
    return out;
}

// The base on a work bitmap whose image position is `-shift`, transparent beyond it: what a
// fill with transparency and a drawing of the base in Source mode at the shift leave,
// copied row by row.
void placeBase(QImage& work, const QImage& base, QPoint shift) {
    const QRect inWork = QRect(QPoint(shift), base.size()) & work.rect();
    uchar* const bits = work.bits();
    const qsizetype line = work.bytesPerLine();
    const std::size_t rowBytes = std::size_t(work.width()) * 4;
    for (int y = 0; y < work.height(); ++y) {
        uchar* row = bits + y * line;
        if (inWork.isEmpty() || y < inWork.top() || y > inWork.bottom()) {
            std::memset(row, 0, rowBytes);
            continue;
        }
        std::memset(row, 0, std::size_t(inWork.left()) * 4);
        std::memcpy(row + std::size_t(inWork.left()) * 4,
                    base.constScanLine(y - shift.y()) + std::size_t(inWork.left() - shift.x()) * 4,
                    std::size_t(inWork.width()) * 4);
        std::memset(row + std::size_t(inWork.right() + 1) * 4, 0, std::size_t(work.width() - inWork.right() - 1) * 4);
    }
}

void drawEffect(QPainter& painter, const DrawingLayer& layer, const EffectSource& source) {
    if (layer.kind() == LayerKind::magnify)
        static_cast<const MagnifyLayer&>(layer).render(painter, source.image, source.canvasOrigin);
    else
        static_cast<const MosaicLayer&>(layer).render(painter, source.image, source.canvasOrigin);
}

// An effect layer without a source: a mosaic still hides its area behind its solid
// colour; a loupe has nothing to show.
void drawWithoutSource(QPainter& painter, const DrawingLayer& layer) {
    if (layer.kind() != LayerKind::mosaic)
        return;
    const auto& mosaic = static_cast<const MosaicLayer&>(layer);
    LayerPainter(painter).fillPath(mosaic.clipPath(), mosaic.fields().solidColor.withAlpha(1), Qt::WindingFill);
}

} // namespace

std::optional<CompositeGeometry> CompositeGeometry::of(const QRectF& canvasRect, QSize baseSize,
                                                       const LayerList& layers) {
    const double limit = InputLimits::kMaxPixelSide;
    const double minX = canvasRect.x(), minY = canvasRect.y();
    if (!std::isfinite(minX) || !std::isfinite(minY) || std::abs(minX) > limit || std::abs(minY) > limit)
        return std::nullopt;
    if (!checkedPixelSize(canvasRect.width(), canvasRect.height()))
        return std::nullopt;
    // Both corners lie within twice the pixel limit of the origin, well inside an int.
    const QRect output(QPoint(int(std::floor(minX)), int(std::floor(minY))),
                       QPoint(int(std::ceil(canvasRect.right())) - 1, int(std::ceil(canvasRect.bottom())) - 1));
    return covering(output, canvasRect, baseSize, layers);
}

std::optional<CompositeGeometry> CompositeGeometry::covering(const QRect& output, const QRectF& canvasRect,
                                                             QSize baseSize, const LayerList& layers,
                                                             const CompositeSources* sources) {
    const auto surface = drawingSurface(canvasRect, baseSize, layers);
    if (!surface || output.isEmpty())
        return std::nullopt;
    const Edges shown = Edges::of(QRectF(output)) & *surface;
    if (shown.isEmpty())
        return std::nullopt;
    // From the top down: an effect layer whose drawing meets what is needed so far needs
    // what it reads as well, and the layers below it must be drawn there.
    Edges needed = shown;
    std::vector<std::size_t> effects;
    for (std::size_t i = layers.size(); i-- > 0;) {
        const DrawingLayer& layer = *layers[i];
        if ((sources && !sources->draws(i)) || !isEffectLayer(layer) || !effectReach(layer).meets(needed))
            continue;
        effects.push_back(i);
        if (sources && (sources->isKept(i) || sources->isWithout(i)))
            continue; // reads nothing of this render
        const QRectF read = readRect(layer);
        if (isFiniteRect(read))
            needed = needed | (Edges::of(read) & *surface);
    }
    std::reverse(effects.begin(), effects.end());
    return placed(needed, shown, std::move(effects));
}

std::optional<CompositeGeometry> CompositeGeometry::forSources(const QRectF& canvasRect, QSize baseSize,
                                                               const LayerList& layers) {
    const auto surface = drawingSurface(canvasRect, baseSize, layers);
    if (!surface)
        return std::nullopt;
    Edges needed{1, 1, 0, 0}; // empty
    std::vector<std::size_t> effects;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!isEffectLayer(*layers[i]))
            continue;
        effects.push_back(i);
        const QRectF read = readRect(*layers[i]);
        if (isFiniteRect(read))
            needed = needed | (Edges::of(read) & *surface);
    }
    // Nothing to read (no effect layers, or only ones that read beyond the surface): one
    // pixel keeps the geometry real.
    if (needed.isEmpty())
        needed = {surface->left, surface->top, surface->left + 1, surface->top + 1};
    return placed(needed, needed, std::move(effects));
}

QPointF CompositeGeometry::surfaceEnd(const QRectF& canvasRect, QSize baseSize, const LayerList& layers) {
    return surfaceCorner(canvasRect, baseSize, layers);
}

bool isEffectLayer(const DrawingLayer& layer) {
    const auto kind = layer.kind();
    if (kind == LayerKind::magnify)
        return true;
    return kind == LayerKind::mosaic && static_cast<const MosaicLayer&>(layer).fields().style != MosaicStyle::solid;
}

QRect CompositePass::sourceRect(const DrawingLayer& layer, const CompositeGeometry& geometry) {
    const QRectF read = readRect(layer);
    if (!isFiniteRect(read))
        return QRect(QPoint(0, 0), geometry.workSize);
    const QRect inside = wholePixelsWithin(read, geometry.workRect());
    // A layer that reads nothing of the bitmap draws nothing from any source; one pixel
    // keeps the source a real image.
    if (inside.isEmpty())
        return QRect(0, 0, 1, 1);
    return inside.translated(geometry.shift);
}

std::expected<CompositePass::Output, CompositePass::Failure>
CompositePass::run(const QImage& erasedBase, const LayerList& layers, const CompositeGeometry& geometry, Goal goal,
                   QImage spare, const CompositeSources* sources) {
    const std::vector<std::size_t>& effects = geometry.effectLayers;
    auto made = [&](std::size_t i) { return !sources || (!sources->isKept(i) && !sources->isWithout(i)); };
    qint64 sourceBytes = 0;
    for (const std::size_t i : effects) {
        if (i >= layers.size() || !isEffectLayer(*layers[i]))
            return std::unexpected(Failure::sourceImage); // a geometry of another list
        if (!made(i))
            continue;
        const QRect rect = sourceRect(*layers[i], geometry);
        sourceBytes += qint64(rect.width()) * rect.height() * 4;
    }
    if (sourceBytes > kSourceBudgetBytes)
        return std::unexpected(Failure::sourceBudget);
    Output out;
    if (goal == Goal::sources && effects.empty())
        return out;

    const QImage base = workFormat(erasedBase);
    if (base.isNull())
        return std::unexpected(Failure::workBitmap);
    const std::size_t from = sources ? std::min(sources->firstDrawn(), layers.size()) : 0;
    const std::size_t to = sources ? std::min(sources->to, layers.size()) : layers.size();
    const bool startsBelow = from > 0;
    const bool aligned = geometry.workSize == base.size() && geometry.shift.isNull();
    const bool drawsLayers =
        std::any_of(layers.begin() + std::ptrdiff_t(std::min(from, to)), layers.begin() + std::ptrdiff_t(to),
                    [](const LayerPtr& layer) { return layer->kind() != LayerKind::eraserStroke; });
    // A fresh bitmap of a large screenshot costs more in first-touch page faults than in
    // drawing, so an earlier pass's bitmap is written over when one is at hand.
    const bool reuse = !spare.isNull() && spare.isDetached() && spare.size() == geometry.workSize &&
                       spare.format() == QImage::Format_ARGB32_Premultiplied;
    QImage work;
    if (startsBelow) {
        work = workFormat(sources->below(geometry.workRect()));
        if (work.size() != geometry.workSize)
            return std::unexpected(Failure::workBitmap);
    } else if (aligned && !drawsLayers) {
        work = base; // the base is the whole result: nothing to copy
    } else if (aligned && reuse) {
        work = std::move(spare);
        const std::size_t rowBytes = std::size_t(base.width()) * 4;
        for (int y = 0; y < base.height(); ++y)
            std::memcpy(work.scanLine(y), base.constScanLine(y), rowBytes);
    } else if (aligned) {
        // Most of the cost of a copy of a whole screenshot is the first touch of its fresh
        // pages, which each thread takes for its own rows.
        work = ImageBands::copied(base);
    } else {
        work = reuse ? std::move(spare) : QImage(geometry.workSize, QImage::Format_ARGB32_Premultiplied);
        if (work.isNull())
            return std::unexpected(Failure::workBitmap);
        placeBase(work, base, geometry.shift);
    }
    if (work.isNull())
        return std::unexpected(Failure::workBitmap);

    const QRectF workArea(geometry.workRect());
    QPainter painter;
    const std::size_t end = goal == Goal::sources ? std::min(effects.back() + 1, to) : to;
    auto nextEffect = effects.begin();
    for (std::size_t i = from; i < end; ++i) {
        const DrawingLayer& layer = *layers[i];
        if (layer.kind() == LayerKind::eraserStroke)
            continue;
        const bool effect = isEffectLayer(layer);
        if (effect && (nextEffect == effects.end() || *nextEffect != i))
            continue; // draws nowhere the render shows or reads
        // A layer that cannot reach the work bitmap leaves it as it is: a render of a band
        // or a tile skips the text, paths and shadows drawn elsewhere.
        if (!effect && !paintExtent(layer, base.size()).intersects(workArea))
            continue;
        if (!painter.isActive()) {
            if (!painter.begin(&work))
                return std::unexpected(Failure::workBitmap);
            painter.translate(geometry.shift);
        }
        if (effect) {
            ++nextEffect;
            if (sources && sources->isWithout(i)) {
                painter.save();
                drawWithoutSource(painter, layer);
                painter.restore();
                continue;
            }
            if (const EffectSource* kept = sources ? (sources->isKept(i) ? sources->kept(i) : nullptr) : nullptr) {
                painter.save();
                drawEffect(painter, layer, *kept);
                painter.restore();
                continue;
            }
            const QRect rect = sourceRect(layer, geometry);
            EffectSource source{work.copy(rect), QPointF(rect.topLeft() - geometry.shift)};
            if (source.image.isNull())
                return std::unexpected(Failure::sourceImage);
            out.sources.push_back({i, source});
            if (goal == Goal::sources && i == effects.back())
                break; // nothing above it feeds a source
            painter.save();
            drawEffect(painter, layer, source);
            painter.restore();
        } else {
            painter.save();
            layer.draw(painter, base);
            painter.restore();
        }
    }
    if (painter.isActive())
        painter.end();
    if (goal == Goal::composite)
        out.work = std::move(work);
    return out;
}

} // namespace vesk
