#include "editor/CompositePass.h"

#include "foundation/InputLimits.h"
#include "layers/LayerGeometry.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk {
namespace {

// Whole pixels of shift that bring a negative edge into view.
int shiftFor(double minEdge) { return minEdge <= 0 ? static_cast<int>(std::ceil(-minEdge)) : 0; }

// A premultiplied view of the image at one pixel per unit, sharing its pixels when it
// already is one.
QImage workFormat(const QImage& image) {
    QImage out = image.format() == QImage::Format_ARGB32_Premultiplied
                     ? image
                     : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!out.isNull() && out.devicePixelRatio() != 1)
        out.setDevicePixelRatio(1); // layer geometry is in pixels
    return out;
}

void drawEffect(QPainter& painter, const DrawingLayer& layer, const EffectSource& source) {
    if (layer.kind() == LayerKind::magnify)
        static_cast<const MagnifyLayer&>(layer).render(painter, source.image, source.canvasOrigin);
    else
        static_cast<const MosaicLayer&>(layer).render(painter, source.image, source.canvasOrigin);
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
    const QPoint shift(shiftFor(minX), shiftFor(minY));
    double right = furthest(baseSize.width(), canvasRect.right());
    double bottom = furthest(baseSize.height(), canvasRect.bottom());
    for (const LayerPtr& layer : layers) {
        const QRectF bounds = layer->bounds();
        right = furthest(right, bounds.right());
        bottom = furthest(bottom, bounds.bottom());
    }
    const auto work = checkedPixelSize(right + shift.x(), bottom + shift.y());
    if (!work)
        return std::nullopt;
    const double left = std::max(std::floor(minX) + shift.x(), 0.0);
    const double top = std::max(std::floor(minY) + shift.y(), 0.0);
    const double canvasRight = std::min(std::ceil(canvasRect.right()) + shift.x(), double(work->width()));
    const double canvasBottom = std::min(std::ceil(canvasRect.bottom()) + shift.y(), double(work->height()));
    if (!(canvasRight > left) || !(canvasBottom > top))
        return std::nullopt;
    const QRect canvasPixels(int(left), int(top), int(canvasRight - left), int(canvasBottom - top));
    return CompositeGeometry{*work, shift, canvasPixels};
}

bool isEffectLayer(const DrawingLayer& layer) {
    const auto kind = layer.kind();
    if (kind == LayerKind::magnify)
        return true;
    return kind == LayerKind::mosaic && static_cast<const MosaicLayer&>(layer).fields().style != MosaicStyle::solid;
}

QRect CompositePass::sourceRect(const DrawingLayer& layer, const CompositeGeometry& geometry) {
    const QRect whole(QPoint(0, 0), geometry.workSize);
    const QRectF sampled = layer.kind() == LayerKind::magnify
                               ? static_cast<const MagnifyLayer&>(layer).sourceRect()
                               : static_cast<const MosaicLayer&>(layer).sampledRect();
    if (!isFiniteRect(sampled))
        return whole;
    const QRectF moved = sampled.normalized().translated(geometry.shift);
    const double left = std::max(std::floor(moved.left()), 0.0);
    const double top = std::max(std::floor(moved.top()), 0.0);
    const double right = std::min(std::ceil(moved.right()), double(whole.width()));
    const double bottom = std::min(std::ceil(moved.bottom()), double(whole.height()));
    // A layer that reads nothing of the bitmap draws nothing from any source; one pixel
    // keeps the source a real image.
    if (!(right > left) || !(bottom > top))
        return QRect(0, 0, 1, 1);
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

std::expected<CompositePass::Output, CompositePass::Failure>
CompositePass::run(const QImage& erasedBase, const LayerList& layers, const CompositeGeometry& geometry, Goal goal,
                   QImage spare) {
    qint64 sourceBytes = 0;
    std::ptrdiff_t lastEffect = -1;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (!isEffectLayer(*layers[i]))
            continue;
        const QRect rect = sourceRect(*layers[i], geometry);
        sourceBytes += qint64(rect.width()) * rect.height() * 4;
        lastEffect = std::ptrdiff_t(i);
    }
    if (sourceBytes > kSourceBudgetBytes)
        return std::unexpected(Failure::sourceBudget);
    Output out;
    if (goal == Goal::sources && lastEffect < 0)
        return out;

    const QImage base = workFormat(erasedBase);
    if (base.isNull())
        return std::unexpected(Failure::workBitmap);
    const bool aligned = geometry.workSize == base.size() && geometry.shift.isNull();
    const bool drawsLayers = std::any_of(layers.begin(), layers.end(), [](const LayerPtr& layer) {
        return layer->kind() != LayerKind::eraserStroke;
    });
    // A fresh bitmap of a large screenshot costs more in first-touch page faults than in
    // drawing, so an earlier pass's bitmap is written over when one is at hand.
    const bool reuse = !spare.isNull() && spare.isDetached() && spare.size() == geometry.workSize &&
                       spare.format() == QImage::Format_ARGB32_Premultiplied;
    QImage work;
    if (aligned && !drawsLayers) {
        work = base; // the base is the whole result: nothing to copy
    } else if (aligned && reuse) {
        work = std::move(spare);
        const std::size_t rowBytes = std::size_t(base.width()) * 4;
        for (int y = 0; y < base.height(); ++y)
            std::memcpy(work.scanLine(y), base.constScanLine(y), rowBytes);
    } else if (aligned) {
        work = base.copy();
    } else {
        work = reuse ? std::move(spare) : QImage(geometry.workSize, QImage::Format_ARGB32_Premultiplied);
        if (work.isNull())
            return std::unexpected(Failure::workBitmap);
        work.fill(Qt::transparent);
        QPainter painter(&work);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(geometry.shift, base);
    }
    if (work.isNull())
        return std::unexpected(Failure::workBitmap);

    QPainter painter;
    const std::size_t end = goal == Goal::sources ? std::size_t(lastEffect) + 1 : layers.size();
    for (std::size_t i = 0; i < end; ++i) {
        const DrawingLayer& layer = *layers[i];
        if (layer.kind() == LayerKind::eraserStroke)
            continue;
        if (!painter.isActive()) {
            if (!painter.begin(&work))
                return std::unexpected(Failure::workBitmap);
            painter.translate(geometry.shift);
        }
        if (isEffectLayer(layer)) {
            const QRect rect = sourceRect(layer, geometry);
            EffectSource source{work.copy(rect), QPointF(rect.topLeft() - geometry.shift)};
            if (source.image.isNull())
                return std::unexpected(Failure::sourceImage);
            out.sources.push_back({i, source});
            if (goal == Goal::sources && std::ptrdiff_t(i) == lastEffect)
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
