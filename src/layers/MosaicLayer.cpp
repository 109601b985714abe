#include "layers/MosaicLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"
#include "layers/MosaicFilter.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

bool hasTransparentPixels(const QImage& image) {
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A row at a time, with no early exit inside it, so that the test of each pixel is a
    // plain loop the compiler can widen: an opaque area is read to its end.
    const int width = argb.width(), height = argb.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb all = 0xFF000000;
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if ((all & 0xFF000000) != 0xFF000000)
            return true;
    }
    return false;
}


MosaicLayer::Fields withInvariants(MosaicLayer::Fields f) {
    if (f.style == MosaicStyle::solid)
        f.solidColor.a = 1;
    if (f.shape == MosaicShape::polygon && f.polygonPoints.size() < 3)
        f.polygonPoints.assign(defaultMosaicPolygon().begin(), defaultMosaicPolygon().end());
    return f;
}

// How far a blur of `intensity` reads beyond the area it shows, in pixels.
double blurReach(double intensity) { return std::ceil(std::max(intensity, 1.0) * 3); }

} // namespace

MosaicLayer::MosaicLayer(Fields fields)
    : DrawingLayer(ToolKind::mosaic, Base{ShadowStyle::soft, 1.0}), m_fields(withInvariants(std::move(fields))) {}

std::shared_ptr<const MosaicLayer> MosaicLayer::make(Fields fields) {
    return std::make_shared<const MosaicLayer>(std::move(fields));
}

std::shared_ptr<const MosaicLayer::Filtered> MosaicLayer::filtered(const QImage& source, QPointF offset,
                                                                   const QRect& area) const {
    const qint64 key = source.cacheKey();
    const auto keptOne = [&]() -> std::shared_ptr<const Filtered> {
        const std::lock_guard lock(m_filteredMutex);
        if (m_filtered && m_filtered->sourceKey == key && samePoint(m_filtered->offset, offset))
            return m_filtered;
        return nullptr;
    };
    if (auto kept = keptOne())
        return kept;
    // One filter is made at a time: the bands of one render draw the same mosaic on
    // several threads at once, and all but the first take what it made.
    const std::lock_guard making(m_makingMutex);
    if (auto kept = keptOne())
        return kept;
    const Fields& f = m_fields;
    auto made = std::make_shared<Filtered>();
    made->sourceKey = key;
    made->offset = offset;
    if (f.style == MosaicStyle::gaussian) {
        const double pad = blurReach(f.intensity);
        if (pad > 1e9)
            return nullptr;
        const int p = static_cast<int>(pad);
        const QRect sourceRect = area.adjusted(-p, -p, p, p).intersected(QRect(QPoint(0, 0), source.size()));
        // Only what the outline can show is filtered: the area, and the parts of a
        // polygon drawn beyond its rectangle.
        const QRect outline = wholePixelsWithin(clipPath().boundingRect().translated(-offset), source.rect());
        made->rect = area.united(outline).intersected(sourceRect);
        std::unique_ptr<MosaicFilter::BlurMemo> memo;
        {
            const std::lock_guard lock(m_filteredMutex);
            memo = std::move(m_blurMemo);
        }
        if (!memo)
            memo = std::make_unique<MosaicFilter::BlurMemo>();
        made->image = MosaicFilter::gaussianBlur(source, sourceRect, made->rect, f.intensity, memo.get());
        const std::lock_guard lock(m_filteredMutex);
        m_blurMemo = std::move(memo);
    } else {
        made->image = MosaicFilter::pixelate(source, area, MosaicFilter::blockSizeFor(f.intensity));
        made->rect = area;
    }
    if (made->image.isNull())
        return nullptr;
    made->transparent = hasTransparentPixels(made->image);
    const std::lock_guard lock(m_filteredMutex);
    m_filtered = made;
    return made;
}

std::optional<QPainterPath> MosaicLayer::shapePath() const {
    const QRectF r = standardized(m_fields.rect);
    switch (m_fields.shape) {
    case MosaicShape::rect: return std::nullopt;
    case MosaicShape::roundedRect:
        return roundedRectPath(r, MosaicShapes::roundedCornerRadius(r, m_fields.cornerRadius));
    case MosaicShape::ellipse: return EffectShapes::ellipsePath(r);
    case MosaicShape::polygon: break;
    }
    const std::vector<QPointF>& points = m_fields.polygonPoints;
    if (points.size() < 3 || !(r.width() > 0) || !(r.height() > 0))
        return roundedRectPath(r, 0);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    auto place = [&r](QPointF p) { return QPointF(r.x() + p.x() * r.width(), r.y() + p.y() * r.height()); };
    path.moveTo(place(points.front()));
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(place(points[i]));
    path.closeSubpath();
    return path;
}

QPainterPath MosaicLayer::clipPath() const {
    if (auto path = shapePath())
        return *path;
    return roundedRectPath(m_fields.rect, 0);
}

QRect MosaicLayer::sourceArea(QSize sourceSize, QPointF offset) const {
    return wholePixelsWithin(m_fields.rect.translated(-offset), QRect(QPoint(0, 0), sourceSize));
}

QRectF MosaicLayer::sampledRect() const {
    const QRectF rect = standardized(m_fields.rect);
    return m_fields.style == MosaicStyle::gaussian ? rectGrown(rect, blurReach(m_fields.intensity)) : rect;
}

void MosaicLayer::fill(QPainter& painter) const {
    LayerPainter lp(painter);
    lp.fillPath(clipPath(), m_fields.solidColor.withAlpha(1), Qt::WindingFill);
}

void MosaicLayer::draw(QPainter& painter, const QImage& baseImage) const { render(painter, baseImage, QPointF(0, 0)); }

void MosaicLayer::render(QPainter& painter, const QImage& source, QPointF offset) const {
    const Fields& f = m_fields;
    if (f.style == MosaicStyle::solid) {
        // Covers the whole outline, also where it lies outside the source image.
        fill(painter);
        return;
    }
    const QRect area = sourceArea(source.size(), offset);
    if (area.isEmpty())
        return;
    if (!std::isfinite(f.intensity) || f.intensity <= 0) {
        fill(painter);
        return;
    }
    const auto made = filtered(source, offset, area);
    if (!made) {
        fill(painter);
        return;
    }
    const QImage& filtered = made->image;
    const QRect& filteredRect = made->rect;
    const QRectF target = QRectF(filteredRect).translated(offset);
    LayerPainter lp(painter);
    // A rectangle that holds the whole filtered image clips nothing (the common case of a
    // pixel-aligned rectangle), and clipping a large area costs several passes over it.
    if (f.shape != MosaicShape::rect || !standardized(f.rect).contains(target))
        lp.clipToPath(clipPath(), Qt::WindingFill);
    // Laid over the pixels it was made from, a partly transparent copy (of a picture with
    // transparent parts) would leave the original readable through it: the area is
    // cleared first, so that it holds the filtered pixels alone.
    if (made->transparent) {
        QPainterPath area;
        area.addRect(target);
        lp.setBlendMode(BlendMode::clear);
        lp.fillPath(area, CodableColor::clear());
        lp.setBlendMode(BlendMode::normal);
    }
    lp.drawImage(target, filtered);
}

QRectF MosaicLayer::bounds() const { return m_fields.rect; }

bool MosaicLayer::hitTest(QPointF point) const {
    switch (m_fields.shape) {
    case MosaicShape::rect: return hitsGrownBounds(m_fields.rect, point);
    case MosaicShape::roundedRect:
    case MosaicShape::polygon: return clipPath().contains(point);
    case MosaicShape::ellipse: return EffectShapes::insideInscribedEllipse(m_fields.rect, point);
    }
    return false;
}

LayerPtr MosaicLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.rect.translate(dx, dy); // the polygon is relative and moves with it
    return make(std::move(f));
}

LayerPtr MosaicLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    const QRectF old = standardized(f.rect);
    f.rect = orientedRect(old, quarterTurns, mirrored, canvasSize);
    if (f.rect.width() != 0 && f.rect.height() != 0) {
        for (QPointF& p : f.polygonPoints) {
            const QPointF absolute(old.x() + p.x() * old.width(), old.y() + p.y() * old.height());
            const QPointF moved = orientedPoint(absolute, quarterTurns, mirrored, canvasSize);
            p = QPointF((moved.x() - f.rect.x()) / f.rect.width(), (moved.y() - f.rect.y()) / f.rect.height());
        }
    }
    return make(std::move(f));
}

} // namespace vesk
